#include "form/dialog/WebWindow.h"

WebWindow::WebWindow(QString url, const QString& jsTypes, DeviceContext* context, QWidget* parent)
    : QMainWindow(parent), m_url(std::move(url)), m_jsTypes(jsTypes) {
    setContext(context);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

WebWindow::~WebWindow() = default;
