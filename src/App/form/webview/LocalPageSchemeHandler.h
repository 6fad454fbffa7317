#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

class QUrl;

/// Serves the program's page folder under a scheme of its own; a path that would leave the
/// folder is refused.
class LocalPageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    /// The scheme; its host part is the page origin's host.
    static const QByteArray Scheme;

    LocalPageSchemeHandler(const QString& folder, QObject* parent = nullptr);

    /// Registers the scheme with the browser; must run before the first profile use.
    static void registerScheme();
    /// The file a URL of the scheme names inside the folder; empty when it is missing, not a
    /// file, or outside the folder.
    static QString resolve(const QString& folder, const QUrl& url);
    /// Whether a page window may load the address: http, https or this scheme. Key-action
    /// URLs come with the product data; any other scheme could reach local files or programs.
    static bool isPageUrl(const QUrl& url);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString m_folder;
};
