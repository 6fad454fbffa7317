#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

/// Sends the requests for the page origin (for example "http://QCefViewDoc/index.html") to the
/// page folder's own scheme, keeping path, query and fragment.
class LocalPageInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    LocalPageInterceptor(const QString& origin, QObject* parent = nullptr);

    /// The address a request is redirected to; empty when it is not for the page origin.
    QUrl redirected(const QUrl& url) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QString m_scheme;
    QString m_host;
};
