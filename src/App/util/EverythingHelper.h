#pragma once

#include "SearchResult.h"
#include "systems/SoftwareInfo.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QRegularExpression;
class EverythingInterface;

Q_DECLARE_METATYPE(SearchResult)

/// Answers the file search through the file-search plug-in, and finds installed programs.
class EverythingHelper : public QObject {
    Q_OBJECT
public:
    using SoftwareSource = std::function<QVector<SoftwareInfo>()>;

    /// Takes the file-search plug-in; throws what the plug-in loader throws.
    explicit EverythingHelper(QObject* parent = nullptr);
    /// Works with the given plug-in object, which it does not own.
    explicit EverythingHelper(EverythingInterface* plugin, QObject* parent = nullptr);
    ~EverythingHelper() override;

    /// The process's helper, or null before the first search made one.
    static EverythingHelper* instance();
    /// The process's helper, made on the first call; throws when the plug-in cannot be loaded.
    static EverythingHelper* obtain();

    /// Whether a file-search plug-in was loaded (one of another kind finds nothing); installed
    /// programs are found without one.
    bool hasSearchPlugin() const;

    /// One page of hits of the given kind (1: installed programs); empty when the keyword is
    /// empty or, for files, when the plug-in or its service is not there. The keyword goes into the
    /// query as the engine's own syntax. A page whose first hit would lie beyond the plug-in's int
    /// offsets is empty. For type 1 a caller may hand in the keyword already compiled, to keep that
    /// work outside its lock.
    QList<SearchResult> search(int pageIndex, const QString& keyword, int type, int pageSize,
                               const QRegularExpression* programPattern = nullptr);
    /// 1 when the text was handed to the plug-in (results come by the signals), else -1.
    int startSearch(const QString& text);
    bool updateIndex(bool force);
    /// Installed programs whose name matches the pattern (a regular expression, any case).
    QList<SearchResult> searchPrograms(const QString& pattern);
    QList<SearchResult> searchPrograms(const QRegularExpression& expression);
    /// Base64 text of a PNG of the file's icon (executables) or of the image itself scaled to
    /// 64 × 64; empty when there is no image.
    static QString iconBase64(const QString& filePath);
    /// True when the process runs or its program was found under the program folder and
    /// started.
    bool ensureProcessRunning(const QString& processName, const QString& relativePath);
    static QList<SearchResult> filterResults(const QList<SearchResult>& results, int type);

    /// The query handed to the plug-in for a kind of search and a keyword.
    static QString queryFor(int type, const QString& keyword);

    /// Where installed programs come from; the OS helper unless a test says otherwise.
    void setSoftwareSource(SoftwareSource source);

    bool isLoadDllOk = false;

signals:
    void searchStarted();
    void searchFinished(QStringList results);
    void searchFinishedEx(QList<SearchResult> results);
    void searchCancelled();
    void searchProgress(int progress, int total);
    void searchQuit();
    void error(QString message);
    void statusChanged(QString status);

public slots:
    void searchStartedSlot();
    void searchFinishedSlot(QStringList results);
    void searchFinishedExSlot(QList<SearchResult> results);
    void searchCancelledSlot();
    void searchProgressSlot(int progress, int total);
    void errorSlot(QString message);
    void statusChangedSlot(QString status);

private:
    void attach();
    bool isExpectedPlugin() const;
    /// Makes sure the engine runs, then asks the plug-in whether the service answers.
    bool serviceAvailable();

    EverythingInterface* m_plugin = nullptr;
    SoftwareSource m_softwareSource;
};
