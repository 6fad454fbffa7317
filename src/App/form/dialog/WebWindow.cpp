#include "form/dialog/WebWindow.h"

#include "QsLog.h"

WebWindow::WebWindow(QString url, const QString& jsTypes, DeviceContext* context, QWidget* parent)
    : QMainWindow(parent), m_url(std::move(url)), m_jsTypes(jsTypes) {
    setContext(context);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

WebWindow::~WebWindow() = default;

void WebWindow::sendCustomMessage() {
    if (!m_jsTypes.contains(QLatin1String("CustomJs")))
        return;
    QLOG_WARN() << "WebWindow::sendCustomMessage: the page bridge is not built yet," << m_url;
}

void WebWindow::navigateToUrl(const QString& url) {
    m_url = url;
}

void WebWindow::setTitle(const QString& title) {
    setWindowTitle(title);
}
