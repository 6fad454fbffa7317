// The main window's tray: its actions, menu, icon and blinking.
#include "form/TrayMenu.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "form/IMainWindow.h"
#include "qui/FileIconEngine.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QVariantAnimation>

namespace {

// Pairs the key for LangHelper::getUIString with the text used when the loaded language lacks that
// key; a row's index in the table is its action number.
struct TrayActionText {
    const char* key;
    const char* text;
    /// The window's slot the action's trigger reaches.
    void (IMainWindow::*slot)(bool);
};

// In the order of IMainWindow::TrayAction.
const TrayActionText kTrayActionTexts[TrayMenu::ActionCount] = {
    {"dk", "打开", &IMainWindow::openTriggered},
    {"quit", "退出", &IMainWindow::quitApplication},
    {"smlysb", "扫描蓝牙设备", &IMainWindow::btnMenu_Scan_clicked},
    {"jcgx", "检查更新", &IMainWindow::checkUpgradeTriggered},
    {"xsgxjd", "显示更新进度", &IMainWindow::showProgressTriggered},
    {"i18n_menuBtn_tips", "设置", &IMainWindow::showDeviceSnTriggered},
    {"i18n_browser_settings", "内置浏览器设置", &IMainWindow::showBrowserSettingsTriggered},
};

// Indexes the table directly, so which must lie in 0..ActionCount-1; the lookup runs on every
// call, so texts follow whichever language is loaded at that moment.
QString trayActionText(int which) {
    return LangHelper::getUIString(QString::fromUtf8(kTrayActionTexts[which].key),
                                   QString::fromUtf8(kTrayActionTexts[which].text));
}

// A function-local static, so every TrayMenu shares one probe; it starts empty, which selects the
// desktop's answer.
std::function<bool()>& hostProbe() {
    static std::function<bool()> probe;
    return probe;
}

} // namespace

QString TrayMenu::actionText(int which) {
    return trayActionText(which);
}

bool TrayMenu::hostRunning() {
    const std::function<bool()>& probe = hostProbe();
    // An empty probe falls back to QSystemTrayIcon's own check.
    return probe ? probe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayMenu::setHostProbe(std::function<bool()> probe) {
    hostProbe() = std::move(probe);
}

// Every object made here is parented to the window, which deletes them; TrayMenu only keeps plain
// pointers to them.
TrayMenu::TrayMenu(IMainWindow& window) {
    IMainWindow* const w = &window;
    for (int which = 0; which < ActionCount; ++which)
        m_actions[which] = new QAction(trayActionText(which), w);
    // Row which of the table gives both the text and the slot, so action which always reaches the
    // slot listed beside its text.
    for (int which = 0; which < ActionCount; ++which)
        QObject::connect(m_actions[which], &QAction::triggered, w, kTrayActionTexts[which].slot);

    // The menu must exist before rebuild() fills it; with m_downloading still false, the first
    // build offers the update check unless the configuration hides updates.
    m_menu = new QMenu(w);
    rebuild();
    m_icon = new QSystemTrayIcon(w);
    m_icon->setContextMenu(m_menu);
    QObject::connect(m_icon, &QSystemTrayIcon::activated, w, &IMainWindow::activatedSysTrayIcon);
    // The icon is the connection's context object, so both battery connections end when the icon
    // is destroyed with the window.
    QObject::connect(w, &IMainWindow::lowBatteryWarning, m_icon, [this] { startBlinking(); });
    QObject::connect(w, &IMainWindow::lowBatteryRecovery, m_icon, [this] { stopBlinking(); });
    // Read when the tray first draws it, once the event loop serves: the window is built while
    // a hidden start has not served its instance socket yet.
    const QIcon logo =
        FileIconEngine::icon({{QString::fromLatin1(IMainWindow::LogoIcon), QSize()}});
    // The same logo becomes the window icon further down.
    m_icon->setIcon(logo);

    // Interpolates from 0 to 2 every 500 ms and loops without end (-1) until stopBlinking() stops
    // it; each value change reaches the window's sltVariantChanged.
    m_blink = new QVariantAnimation(w);
    m_blink->setStartValue(0);
    m_blink->setEndValue(2);
    m_blink->setLoopCount(-1);
    m_blink->setDuration(500);
    QObject::connect(m_blink, &QVariantAnimation::valueChanged, w, &IMainWindow::sltVariantChanged);

    window.setWindowIcon(logo);
    window.setWindowTitle(QString::fromLatin1(IMainWindow::TrayToolTip));
    m_icon->setToolTip(QString::fromLatin1(IMainWindow::TrayToolTip));
    m_icon->setVisible(true);
}

void TrayMenu::rebuild() {
    // Clearing first and re-adding in a fixed order keeps the menu from holding an entry twice
    // after repeated rebuilds.
    m_menu->clear();
    m_menu->addAction(m_actions[IMainWindow::OpenAction]);
    // Download progress and the update check are exclusive; the configuration is read again on
    // each rebuild.
    if (m_downloading)
        m_menu->addAction(m_actions[IMainWindow::ShowProgressAction]);
    else if (!Configurations::get()->appConfig.isHiddenUpdate)
        m_menu->addAction(m_actions[IMainWindow::CheckUpdateAction]);
    m_menu->addAction(m_actions[IMainWindow::ScanAction]);
    m_menu->addAction(m_actions[IMainWindow::BrowserSettingsAction]);
    m_menu->addAction(m_actions[IMainWindow::QuitAction]);
}

void TrayMenu::setUpdateDownloading(bool downloading) {
    // Repeated reports of the same state skip the rebuild.
    if (m_downloading == downloading)
        return;
    m_downloading = downloading;
    rebuild();
}

void TrayMenu::retext() {
    // Only texts change; which actions the menu holds stays as rebuild() left it.
    for (int which = 0; which < ActionCount; ++which)
        m_actions[which]->setText(trayActionText(which));
}

void TrayMenu::startBlinking() {
    // A second warning while blinking neither restarts the animation nor sets the tooltip again.
    if (m_blink->state() == QAbstractAnimation::Running)
        return;
    m_blink->start();
    m_icon->setToolTip(LangHelper::getUIString(QStringLiteral("i18n_low_battery_warning"),
                                               QStringLiteral("设备电量低，请及时充电")));
}

void TrayMenu::stopBlinking() {
    // Stopping can leave the blank frame showing, so the logo and the normal tooltip are set back
    // even when no blinking ran.
    if (m_blink->state() != QAbstractAnimation::Stopped)
        m_blink->stop();
    m_icon->setIcon(QIcon(QString::fromLatin1(IMainWindow::LogoIcon)));
    m_icon->setToolTip(QString::fromLatin1(IMainWindow::TrayToolTip));
}

void TrayMenu::showBlinkFrame(const QVariant& value) {
    // The integer value is 1 for roughly the second half of each cycle, so the icon is blank about
    // 250 ms out of every 500 ms.
    m_icon->setIcon(QIcon(
        QString::fromLatin1(value.toInt() == 1 ? IMainWindow::BlinkIcon : IMainWindow::LogoIcon)));
}
