#pragma once

#include "device/ContextContainer.h"

#include <QMainWindow>
#include <QString>

/// A frameless top-level window showing one web page beside the main window; built hidden.
class WebWindow : public QMainWindow, public ContextContainer {
    Q_OBJECT
public:
    WebWindow(QString url, const QString& jsTypes, DeviceContext* context,
              QWidget* parent = nullptr);
    ~WebWindow() override;

    QString url() const { return m_url; }
    QString jsTypes() const { return m_jsTypes; }
    /// Hands the texts the page collected to the page's message function, when the window
    /// declares the script type "CustomJs".
    virtual void sendCustomMessage();
    /// Loads the address in the window's page.
    void navigateToUrl(const QString& url);
    /// The window title and the title bar text.
    void setTitle(const QString& title);
    /// The title bar's maximise button shows the maximise glyph again.
    void resetMaxButtonIcon() {}
    /// Shows or hides the whole title bar.
    void setTitleBarVisible(bool) {}
    /// Keyboard focus into the page and its AI input; false when the page has none yet.
    bool webjs_setFocus() { return false; }

private:
    QString m_url;
    QString m_jsTypes;
};
