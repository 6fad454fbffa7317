#pragma once

#include <QString>
#include <QStringList>

/// Puts the program's own pages and its first UI language packs into the data root at start:
/// the shared page set "common" (read by the file form, the page scheme and, through a link,
/// the local web server) and the language files an installation has before the backend sends
/// any. A set already there stays unless it is older by its version file or, at the same
/// version, differs in content; a newer one that an update placed is never replaced.
class SharedPages {
public:
    SharedPages() = delete;

    enum class Outcome {
        Placed,     ///< the shipped set was copied in
        Current,    ///< the set there has the same version and content
        NewerThere, ///< the set there is newer and was kept
        NotShipped, ///< the program folder holds no usable set
        Failed      ///< copying failed; whatever was there is kept
    };

    struct Result {
        Outcome pages = Outcome::NotShipped;
        bool webServerLinked = false; ///< the web server's "common" leads to the placed set
        QStringList languageFiles;    ///< language files placed because they were missing
    };

    /// The program folder's "pages": "common" and "language" as the build lays them out.
    static QString shippedFolder();
    /// Places from the shipped folder into the data root; logs what it did.
    static Result place(const QString& shipped, const QString& dataRoot);
    /// The start-up step: place() from the program folder into the running data root.
    static Result apply();

    /// "<data root>/assets/html/common".
    static QString pageFolder(const QString& dataRoot);
    /// "<data root>/InnerWebServer/html/common".
    static QString webServerFolder(const QString& dataRoot);
};
