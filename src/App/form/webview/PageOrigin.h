#pragma once

#include <QString>
#include <QStringList>

class QUrl;

/// Tells the program's own pages from any other site: only they may call the page bridge and
/// receive the device token.
class PageOrigin {
public:
    PageOrigin() = delete;

    /// File pages under the two page roots, the page origin and the page scheme it is served
    /// under, the local web server on loopback, and the https hosts (with their subdomains)
    /// listed in "/Setting/OwnPageHosts".
    static bool isOwn(const QUrl& url);
    /// A page of the program's own folders: a file address or the local web server on
    /// loopback. Such pages get the UI language at load end.
    static bool isLocalPage(const QUrl& url);
    /// scheme://host[:port] of the address, as log lines and CORS name it.
    static QString originOf(const QUrl& url);
    /// The origins the REST server allows: the local web server's and the page scheme's.
    static QStringList restOrigins();
    /// The page folders: <data root>/InnerWebServer/html and <data root>/assets/html.
    static QStringList pageRoots();
};
