#pragma once

#include "device/DeviceTab.h"
#include "form/webview/CefViewWidget.h"

class DeviceContext;

/// The page view of device tabs, web windows and the tabbed browser: remembers its device tab
/// and script-type words and fills, focuses and submits an AI page's input.
class WebviewWidget : public CefViewWidget {
    Q_OBJECT
public:
    WebviewWidget(QString url, const QCefSetting* setting, QWidget* parent);
    WebviewWidget(QString url, const QCefSetting* setting, DeviceTab tab, QWidget* parent);

    DeviceTab tab() const { return m_tab; }

    /// Replaces the AI input box's text; the browser's hand-over result.
    bool webjs_setString(const QString& text);
    /// False before the first load end; else focuses the view and the input box.
    bool webjs_setFocus();
    /// Clicks the send button; only on pages whose script types hold "WebJs".
    bool webjs_submit();
    void aiConfigure(int type, QString a, QString b, QString c);
    void deviceAuth(QString a, QString b);
    void setStorage(QString key, QString value);
    /// Writes the device token into the page's localStorage, on the program's own pages only.
    void setToken(DeviceContext* context);
    bool externalSend(const QString& text);

    /// The tab's mark for a device tab, else empty; tested as case-insensitive words.
    QString jsTypes;

private:
    DeviceTab m_tab;
};
