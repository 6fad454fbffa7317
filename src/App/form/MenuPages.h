#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class DeviceContext;
class ProxyTestInterface;
class QAction;
class QMenu;
class QPushButton;
class QTimer;
class WebMainWindow;
class WebWindow;

/// The main window's two menus and the pages they open: the main menu and the panel buttons,
/// the debug menu with its entries and tests, and the kept page windows of the menu pages, the
/// file search and the privacy agreement. The menus' actions stay children of the window and
/// reach its slots by name.
class MenuPages {
public:
    /// A page of the main menu: the key its action carries as data, its route among the
    /// program's own pages and its default title.
    struct MenuPage {
        const char* key;
        const char* route;
        const char* defaultTitle;
    };
    /// The main menu's pages in menu order.
    static const QVector<MenuPage>& menuPages();
    /// The fourteen entry texts of the debug menu, by index.
    static QStringList debugMenuTexts();
    /// The engine list the proxy test is given: one object per engine account (appId) with
    /// the recognition languages it serves.
    static QString proxyTestEngines();

    explicit MenuPages(WebMainWindow& window);

    // --- main and debug menus ---

    /// Builds the main menu and connects the panel buttons and the strip's add button.
    void initMenu(QPushButton* addButton);
    /// The main menu's last entry is the tray's Quit while no tray host runs, for a desktop
    /// without one offers no other way to end the program; with a host the menu has only its
    /// pages. Called when the host comes or goes; the entry takes the loaded texts whenever it
    /// joins the menu.
    void updateQuitEntry();
    /// The text of a main-menu entry in the loaded language, by the key its action carries.
    static QString entryText(const QString& key);
    /// Builds the debug menu again from /Debug/EnableDebugUI.
    void initDebugMenu();
    /// The full debug mode, stored for later starts too.
    void enableDebugMode();
    /// Carries out the debug entry the action stands for; nothing without an action.
    void openDebugEntry(const QAction* action);
    /// The steps of the audio-file test of voice typing.
    void startAudioFileTest();
    void pollAudioFileTest();
    void restartAudioFileTest();
    bool audioFileTestRunning() const { return m_audioTestRunning; }
    /// The proxy test on the plug-in; without one it stops once the engine list is made.
    void startProxyTest(ProxyTestInterface* tester);
    /// The plug-in's choice becomes the proxy; an empty one changes nothing.
    static void storeProxy(const QString& url);

    // --- page windows ---

    /// Sizes a page window to half the width and 55 % of the height of the screen under the
    /// cursor, centres it there and shows it in front; a null window is ignored.
    static void showPageWindow(WebWindow* window);
    /// A device that leaves is taken out of the kept page windows, which outlive it.
    void releasePageWindows(DeviceContext* context);
    /// The main-menu page whose key the action carries; the settings window is made even
    /// for a key without page.
    void openMenuPage(const QAction* action);
    void openSettings();
    void openDeviceSettings();
    /// The tab settings of the current product; nothing without a current device.
    void openTabSettings();
    void openSearch();
    void openPrivacy();
    /// An AI page window of device logic: restored where it is when shown, else centred on
    /// the screen under the cursor at its own size; then the page's input takes the focus.
    static void showAiDialog(WebWindow* dialog, const QString& url);

private:
    /// Loads a page path into the settings window and shows it with the title.
    void openSettingsPage(const QString& path, const QString& pageTitle);
    /// The search and privacy pages: frameless, without title bar, the privacy page modal.
    void openFramelessPage(WebWindow*& window, const QString& address, const QString& pageTitle,
                           bool modal);

    WebMainWindow& m_window;
    /// The main menu and its Quit entry, children of the menu button and of the window.
    QMenu* m_menu = nullptr;
    QAction* m_quit = nullptr;
    bool m_audioTestRunning = false;
    bool m_audioRestartReady = true;
    bool m_nextBatteryWarning = true;
    /// The delayed start of the audio-file test, a child of the window; stopped when the test
    /// is stopped before it.
    QTimer* m_audioTestStart = nullptr;
};
