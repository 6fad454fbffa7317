/*
 * The page view's script helpers. Each one builds a script with PageScripts and runs it in the
 * page, and some return the browser's result. The second constructor also takes the device tab and
 * uses its mark as the script types.
 */
#include "form/dialog/WebviewWidget.h"

#include "device/DeviceContext.h"
#include "form/webview/PageOrigin.h"
#include "util/PageScripts.h"

#include "QsLog.h"

#include <QUrl>

WebviewWidget::WebviewWidget(QString url, const QCefSetting* setting, QWidget* parent)
    : CefViewWidget(url, setting, parent) {}

WebviewWidget::WebviewWidget(QString url, const QCefSetting* setting, DeviceTab tab,
                             QWidget* parent)
    : CefViewWidget(url, setting, parent), jsTypes(tab.mark), m_tab(std::move(tab)) {}

bool WebviewWidget::webjs_setString(const QString& text) {
    // No script-type check here, unlike webjs_submit.
    return executeJavascriptWithResult(0, PageScripts::setInputText(text), QString(), 200);
}

bool WebviewWidget::webjs_setFocus() {
    // Until m_loaded is set, no focus is taken and no script runs.
    if (!m_loaded)
        return false;
    setFocus(Qt::OtherFocusReason);
    QLOG_DEBUG() << "webjs_setFocus()";
    return runJs(PageScripts::focusInput());
}

bool WebviewWidget::webjs_submit() {
    QLOG_DEBUG() << "webjs_submit1";
    // A case-insensitive substring test, as in WebWindow.
    if (!jsTypes.contains(QLatin1String("WebJs"), Qt::CaseInsensitive))
        return false;
    return executeJavascriptWithResult(0, PageScripts::clickPostButton(), QString(), 200);
}

void WebviewWidget::aiConfigure(int type, QString a, QString b, QString c) {
    const QString script = PageScripts::aiConfigure(type, a, b, c);
    QLOG_DEBUG() << "aiConfigure" << script;
    runJs(script);
}

void WebviewWidget::deviceAuth(QString a, QString b) {
    // The values identify the device; they stay out of the log.
    QLOG_DEBUG() << "deviceAuth:";
    runJs(PageScripts::sendDeviceInfo(a, b));
}

void WebviewWidget::setStorage(QString key, QString value) {
    runJs(PageScripts::localStorageSetItem(key, value));
}

void WebviewWidget::setToken(DeviceContext* context) {
    // A null context is ignored without a log line, unlike an empty token.
    if (!context)
        return;
    if (context->token().isEmpty()) {
        QLOG_ERROR() << "Failed to set cef token: token doesn't exists!";
        return;
    }
    // The token is the device's login: no outside site gets it.
    const QUrl page(url());
    if (!PageOrigin::isOwn(page)) {
        QLOG_WARN() << "device token withheld from" << PageOrigin::originOf(page);
        return;
    }
    // The same key that WebWindow::setToken writes.
    runJs(PageScripts::localStorageSetItem(QStringLiteral("PELORIN_TOKEN"), context->token()));
}

bool WebviewWidget::externalSend(const QString& text) {
    return runJs(PageScripts::externalFunc(text));
}
