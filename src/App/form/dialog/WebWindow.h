#pragma once

#include "device/ContextContainer.h"
#include "form/ResizeableWindow.h"

#include <QString>
#include <QStringList>

class QPushButton;
class WebviewWidget;
class WindowTitlePanel;
namespace Ui {
class WebWindow;
}

/// A frameless top-level window showing one web page beside the main window, under a title
/// bar of its own. Built hidden and without a page; closing it only hides it, so its owner
/// shows the same window, page and page state again.
class WebWindow : public ResizeableWindow, public ContextContainer {
    Q_OBJECT
public:
    /// The address is not loaded: the creator calls navigateToUrl when it shows the window.
    /// The script types are tested as case-insensitive words ("CustomJs", "WebJs").
    WebWindow(QString url, const QString& jsTypes, DeviceContext* context,
              QWidget* parent = nullptr);
    ~WebWindow() override;

    /// The window and its page view act for the device.
    void setContext(DeviceContext* context) override;

    /// The last address given to navigateToUrl (links followed in the page leave it): the
    /// refresh button returns to it.
    QString url() const { return m_currentUrl; }
    QString jsTypes() const { return m_jsTypes; }
    WebviewWidget* webView() const { return m_view; }
    WindowTitlePanel* titlePanel() const { return m_titlePanel; }
    /// Null unless the debug UI is on.
    QPushButton* devToolsButton() const { return m_devToolsButton; }

    /// Loads the address in the page; an empty one is ignored.
    void navigateToUrl(const QString& url);
    /// The window title and the title bar text.
    void setTitle(const QString& title);
    void resetMaxButtonIcon();
    void setTitleBarVisible(bool visible);

    /// Runs the script in the page's main frame; false when the browser refused it or threw.
    bool runJs(const QString& script);
    /// One localStorage entry of the page; the value never reaches the log.
    void setStorage(QString key, QString value);
    /// The device's token into the page's localStorage, on the program's own pages only.
    void setToken();

    /// Queues a text for the page's custom-message interface; false (nothing queued) unless
    /// the script types hold "CustomJs".
    bool queueCustomMessage(const QString& text);
    /// Hands the queued texts, joined, to the page's message function and empties the queue;
    /// false, the queue kept, unless the script types hold "CustomJs".
    virtual bool sendCustomMessage();
    /// Focuses the view and the page's AI input box.
    bool webjs_setFocus();
    /// Fills the page's AI input box; false unless the script types hold "WebJs".
    bool webjs_setString(const QString& text);
    /// Clicks the page's AI post button; false unless the script types hold "WebJs".
    bool webjs_submit();

public slots:
    /// The token now, the UI language half a second later (as it is then).
    void onLoadEnd(int browserId, qlonglong frameId, bool isMainFrame, int httpStatusCode);
    void title_Min_clicked();
    void title_Max_clicked();

protected:
    /// A left double click on the title bar toggles maximised and normal.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Refused: the window hides and keeps its page.
    void closeEvent(QCloseEvent* event) override;

private:
    bool hasScriptType(const char* word) const;
    void setMaxButtonGlyph(bool maximised);

    Ui::WebWindow* ui;
    WindowTitlePanel* m_titlePanel = nullptr;
    WebviewWidget* m_view = nullptr;
    QPushButton* m_devToolsButton = nullptr;
    QString m_currentUrl;
    QString m_jsTypes;
    QStringList m_pendingMessages;
};
