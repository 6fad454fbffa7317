/*
 * Redirects requests for the page origin to the local page scheme by swapping only the scheme.
 */
#include "form/webview/engine/LocalPageInterceptor.h"

#include "form/webview/LocalPageScheme.h"

#include <QWebEngineUrlRequestInfo>

LocalPageInterceptor::LocalPageInterceptor(const QString& origin, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent) {
    const QUrl url(origin);
    m_scheme = url.scheme();
    m_host = url.host();
}

QUrl LocalPageInterceptor::redirected(const QUrl& url) const {
    // Scheme and host match without regard to case. Any explicit port, even 80, means no match,
    // and the empty QUrl returned is invalid, so the request goes on unchanged.
    if (url.scheme().compare(m_scheme, Qt::CaseInsensitive) != 0 ||
        url.host().compare(m_host, Qt::CaseInsensitive) != 0 || url.port() != -1)
        return QUrl();
    QUrl target(url);
    target.setScheme(QString::fromLatin1(LocalPageScheme::Scheme));
    return target;
}

void LocalPageInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl target = redirected(info.requestUrl());
    if (target.isValid())
        info.redirect(target);
}
