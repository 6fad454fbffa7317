#pragma once

#include <QVariant>

#include <functional>

class IMainWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QVariantAnimation;

/// The main window's tray: the icon with its blinking while the battery is low, the tray
/// actions and the menu that holds them. Its objects are children of the window, and the
/// actions reach the window's slots.
class TrayMenu {
public:
    /// As many as IMainWindow::TrayAction has entries.
    static constexpr int ActionCount = 7;

    /// Builds the actions, the menu, the icon and the blinking, and gives the window its icon
    /// and title.
    explicit TrayMenu(IMainWindow& window);

    QAction* action(int which) const { return m_actions[which]; }
    QMenu* menu() const { return m_menu; }
    QSystemTrayIcon* icon() const { return m_icon; }
    QVariantAnimation* blinkAnimation() const { return m_blink; }

    /// Switches the menu to its form during an application download, or back.
    void setUpdateDownloading(bool downloading);
    /// Re-texts the actions from the loaded language texts.
    void retext();
    /// One frame of the blinking: the blank image at 1, else the logo.
    void showBlinkFrame(const QVariant& value);

    /// The text of a tray action in the loaded language.
    static QString actionText(int which);

    /// Whether a tray host runs on the desktop, so that the tray icon is seen: the answer of
    /// the probe in place, by default the desktop's (QSystemTrayIcon).
    static bool hostRunning();
    /// Puts a probe in place; an empty one restores the desktop's. Tests, whose displays have
    /// no tray host, answer "running" unless a test asks the desktop.
    static void setHostProbe(std::function<bool()> probe);

private:
    void rebuild();
    void startBlinking();
    void stopBlinking();

    QAction* m_actions[ActionCount] = {};
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QVariantAnimation* m_blink = nullptr;
    bool m_downloading = false;
};
