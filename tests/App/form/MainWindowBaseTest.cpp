/*
 * Tests the main window's shared behaviour through TestMainWindow: the tray menu and its texts,
 * the low-battery blink, close and minimise sending the float-ball signal, debounced device
 * changes, the quit sequence with its step order and threads, the browser-setting restart prompt,
 * the privacy window and menu entries that cannot act. Settings live in the one Configurations
 * instance, so a test that changes one sets it back at its end. The quit tests install recorder
 * hooks through QuitSequence::setHooks and point the global recorder at the fixture's record,
 * which RecordedContext's destructor writes to.
 */
#include "MainWindowTestSupport.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/QuitSequence.h"
#include "form/dialog/BrowserSettingsDialog.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "support/QuitRecorder.h"
#include "support/TestSupport.h"
#include "systems/DeviceChangeDebounce.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// A reference to the process-wide config, so changes made here carry over into later tests.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

// The texts of the tray menu's actions, in menu order; actions kept out of the menu do not appear.
QStringList menuTexts(const IMainWindow& window) {
    QStringList texts;
    for (QAction* action : window.trayMenu()->actions())
        texts << action->text();
    return texts;
}

// QIcon has no equality, so icons are compared as 32×32 images.
QImage iconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

TEST(MainWindowBase, TrayMenuFollowsTheHiddenUpdateSettingAndTheDownload) {
    struct Case {
        bool hiddenUpdate;
        bool downloading;
        QStringList texts;
    };
    // Hidden update drops the check-update entry. A running download shows the progress entry
    // instead, whatever the hidden-update setting is.
    const Case cases[] = {
        {false, false, {"打开", "检查更新", "扫描蓝牙设备", "内置浏览器设置", "退出"}},
        {true, false, {"打开", "扫描蓝牙设备", "内置浏览器设置", "退出"}},
        {false, true, {"打开", "显示更新进度", "扫描蓝牙设备", "内置浏览器设置", "退出"}},
        {true, true, {"打开", "显示更新进度", "扫描蓝牙设备", "内置浏览器设置", "退出"}},
    };
    for (const Case& c : cases) {
        settings().isHiddenUpdate = c.hiddenUpdate;
        TestMainWindow window;
        window.setUpdateDownloading(c.downloading);
        EXPECT_EQ(menuTexts(window), c.texts) << c.hiddenUpdate << c.downloading;
        // The download's end brings the normal menu back.
        window.setUpdateDownloading(false);
        // The row with the same hidden-update value and no download: row 1 if hidden, row 0 if
        // not.
        EXPECT_EQ(menuTexts(window), cases[c.hiddenUpdate ? 1 : 0].texts);
        // The Settings entry exists but stays out of the menu.
        EXPECT_EQ(window.trayAction(IMainWindow::SettingsAction)->text(), "设置");
        EXPECT_FALSE(
            window.trayMenu()->actions().contains(window.trayAction(IMainWindow::SettingsAction)));
        EXPECT_EQ(window.windowTitle(), "TavrelAI");
        EXPECT_EQ(window.trayIcon()->toolTip(), "TavrelAI");
    }
    settings().isHiddenUpdate = false;
}

TEST(MainWindowBase, LanguageLoadReTextsTheActions) {
    QTemporaryDir dir;
    QFile file(dir.filePath("xx.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The keys dk, quit and i18n_menuBtn_tips retext the open, quit and settings entries. The scan
    // entry has no key in this file, so it keeps its built-in text.
    file.write(R"({"dk": "Open", "quit": "Quit", "i18n_menuBtn_tips": "Settings"})");
    file.close();

    TestMainWindow window;
    LangHelper::loadLangJson(dir.path() + "/", "xx");
    window.onLangChanged();
    EXPECT_EQ(menuTexts(window).first(), "Open");
    EXPECT_EQ(menuTexts(window).last(), "Quit");
    EXPECT_EQ(window.trayAction(IMainWindow::SettingsAction)->text(), "Settings");
    EXPECT_EQ(window.trayAction(IMainWindow::ScanAction)->text(), "扫描蓝牙设备");
    EXPECT_EQ(window.windowTitle(), "TavrelAI");
    // Loading a missing file leaves no texts, so later tests see the built-in ones again.
    LangHelper::loadLangJson(dir.path() + "/", "none"); // no such file: no texts
}

TEST(MainWindowBase, LowBatteryBlinksOnceAndRecoveryResets) {
    TestMainWindow window;
    const QImage logo = iconImage(QIcon(IMainWindow::LogoIcon));
    const QImage blank = iconImage(QIcon(IMainWindow::BlinkIcon));
    ASSERT_FALSE(logo.isNull());
    ASSERT_NE(logo, blank);

    // Values 0 and 2 give the logo and 1 gives the blank icon.
    const std::pair<int, QImage> steps[] = {{0, logo}, {1, blank}, {2, logo}};
    for (const auto& step : steps) {
        window.sltVariantChanged(step.first);
        EXPECT_EQ(iconImage(window.trayIcon()->icon()), step.second) << step.first;
    }

    emit window.lowBatteryWarning();
    EXPECT_EQ(window.blinkAnimation()->state(), QAbstractAnimation::Running);
    // In QAbstractAnimation a loop count of -1 means the animation repeats until stopped.
    EXPECT_EQ(window.blinkAnimation()->duration(), 500);
    EXPECT_EQ(window.blinkAnimation()->loopCount(), -1);
    EXPECT_EQ(window.trayIcon()->toolTip(), "设备电量低，请及时充电");
    window.trayIcon()->setToolTip("marker");
    emit window.lowBatteryWarning(); // already blinking: nothing
    EXPECT_EQ(window.trayIcon()->toolTip(), "marker");

    // The blank icon is set first, so recovery must put the logo back.
    window.sltVariantChanged(1);
    emit window.lowBatteryRecovery();
    EXPECT_EQ(window.blinkAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(iconImage(window.trayIcon()->icon()), logo);
    EXPECT_EQ(window.trayIcon()->toolTip(), "TavrelAI");

    // Recovery without blinking still resets.
    window.sltVariantChanged(1);
    window.trayIcon()->setToolTip("marker");
    emit window.lowBatteryRecovery();
    EXPECT_EQ(iconImage(window.trayIcon()->icon()), logo);
    EXPECT_EQ(window.trayIcon()->toolTip(), "TavrelAI");
}

TEST(MainWindowBase, CloseOnlyPutsTheWindowAwayAndTheWindowLivesOn) {
    DesktopTrayProbe offscreen;
    // A QPointer shows whether the window was deleted. Flushing the posted DeferredDelete events
    // proves that closing queued no deleteLater.
    QPointer<TestMainWindow> window = new TestMainWindow;
    QSignalSpy floatBall(window.data(), &IMainWindow::triggerFloatBallShow);
    window->show();
    EXPECT_FALSE(window->close()); // refused: the window is only put away
    // The offscreen platform has no tray: minimised, not hidden.
    EXPECT_TRUE(window->isMinimized());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    // Minimised like any minimise: the float ball shows.
    EXPECT_EQ(floatBall.count(), 1);
    // The window survived the close, so the test deletes it itself.
    delete window.data();
}

TEST(MainWindowBase, MinimiseRestoreAndActivationDriveTheFloatBall) {
    DesktopTrayProbe offscreen;
    TestMainWindow window;
    window.show();
    QSignalSpy floatBall(&window, &IMainWindow::triggerFloatBallShow);

    // Minimising emits triggerFloatBallShow(true) and restoring emits false. processEvents drains
    // signals still queued before the spy is cleared.
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_FALSE(floatBall.isEmpty());
    EXPECT_TRUE(floatBall.first().at(0).toBool());
    QCoreApplication::processEvents();
    floatBall.clear();

    window.setWindowState(Qt::WindowNoState);
    ASSERT_FALSE(floatBall.isEmpty());
    EXPECT_FALSE(floatBall.first().at(0).toBool());
    QCoreApplication::processEvents();
    floatBall.clear();

    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isActiveWindow(); }));
    // Cleared after activation, so exactly the one explicit ActivationChange is counted, and it
    // hides the ball.
    floatBall.clear();
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(&window, &activation);
    ASSERT_EQ(floatBall.count(), 1);
    EXPECT_FALSE(floatBall.first().at(0).toBool());

    floatBall.clear();
    window.btnMenu_Min_clicked(false);
    ASSERT_FALSE(floatBall.isEmpty());
    EXPECT_TRUE(floatBall.last().at(0).toBool());
    floatBall.clear();
    window.btnMenu_Close_clicked(false);
    EXPECT_TRUE(window.isMinimized()) << "no tray on the offscreen platform";
    ASSERT_FALSE(floatBall.isEmpty());
    EXPECT_TRUE(floatBall.first().at(0).toBool());
}

TEST(MainWindowBase, TrayClickOpensOnlyOnASingleClick) {
    TestMainWindow window;
    window.hide();
    // Double-click and context clicks are ignored; only Trigger, a single click, shows the window.
    window.activatedSysTrayIcon(QSystemTrayIcon::DoubleClick);
    window.activatedSysTrayIcon(QSystemTrayIcon::Context);
    EXPECT_FALSE(window.isVisible());
    window.activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
}

// --- device changes ---

struct FakeClock {
    // Starts at the epoch and installs itself as the debounce clock; the destructor puts back an
    // empty clock function.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(0);
    FakeClock() {
        DeviceChangeDebounce::setClock([this] { return now; });
    }
    ~FakeClock() { DeviceChangeDebounce::setClock({}); }
    // Each case starts far from the last: the run's one debounce time stays valid.
    void jump() { now = now.addSecs(3600); }
};

TEST(MainWindowBase, DeviceChangesAreDebouncedAndRescanned) {
    FakeClock clock;
    clock.jump();
    auto* events = new SystemEventSource;
    // The window owns events through the unique_ptr; the raw pointer is kept only to emit on it.
    TestMainWindow window{std::unique_ptr<SystemEventSource>(events)};
    settings().disableBlueTooth = false;

    const QDateTime start = clock.now;
    // Changes at 0, 300 and 600 ms: the one at 300 is dropped and those at 0 and 600 are handled.
    // So the gap needed is more than 300 ms and at most 600 ms.
    for (int offset : {0, 300, 600}) {
        clock.now = start.addMSecs(offset);
        emit events->devicesChanged();
    }
    EXPECT_EQ(window.events,
              QStringList({IMainWindow::AudioInputEvent, IMainWindow::AudioInputEvent}));
    EXPECT_EQ(window.hidRestarts, QList<int>({500, 500}));
    // Bluetooth starts come later, asynchronously. false means no notice is shown, unlike the
    // tray's scan entry.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.bluetoothStarts.size() == 2; }));
    EXPECT_EQ(window.bluetoothStarts, QList<bool>({false, false}));

    // A clock set back counts as too soon.
    clock.now = start.addMSecs(100);
    // 100 ms is earlier than the last handled change at 600 ms, so it is dropped.
    emit events->devicesChanged();
    EXPECT_EQ(window.events.size(), 2);

    // With Bluetooth switched off only the event and the rescan happen.
    settings().disableBlueTooth = true;
    clock.jump();
    emit events->devicesChanged();
    EXPECT_EQ(window.events.size(), 3);
    EXPECT_EQ(window.hidRestarts.size(), 3);
    // A later shot than the Bluetooth one would be: it fires after that one had.
    bool later = false;
    // When the 700 ms shot fires, the count is still 2, so no Bluetooth start was scheduled.
    QTimer::singleShot(700, [&] { later = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later; }));
    EXPECT_EQ(window.bluetoothStarts.size(), 2);
    settings().disableBlueTooth = false;
}

TEST(MainWindowBase, ScanEntryStartsBluetoothWithNoticeThenScansHid) {
    TestMainWindow window;
    // The scan entry starts Bluetooth with a notice (true) and searches for HID devices once.
    window.trayAction(IMainWindow::ScanAction)->trigger();
    EXPECT_EQ(window.bluetoothStarts, QList<bool>({true}));
    EXPECT_EQ(window.hidSearches, 1);
}

// --- the quit sequence ---

using testsupport::QuitRecorder;

/// The recorder's hooks without the meetings and their saves: these steps are left out of the
/// routine here, as no meeting runs.
QuitSequence::Hooks routineHooks(QuitRecorder& record) {
    // Copies the recorder's hooks and empties only the two meeting steps; every other step still
    // records.
    QuitSequence::Hooks hooks = record.hooks();
    hooks.endMeetings = {};
    hooks.waitForSaves = {};
    return hooks;
}

// Global so that RecordedContext's destructor, which takes no arguments, can reach the recorder.
// It must be set whenever such a context dies.
QuitRecorder* recorder = nullptr;

class RecordedContext : public DeviceContext {
public:
    ~RecordedContext() override { recorder->add("context deleted"); }
};

// Bluetooth contexts get a BLE id ending in the key, and the others get fixed vendor and product
// ids. The context is left in RunEnv's map, and the quit sequence deletes it there.
void addContext(const QString& key, bool bluetooth) {
    auto* context = new RecordedContext;
    if (bluetooth) {
        WinRtBleDevice ble;
        ble.deviceId = "hci0-AA:BB:CC:DD:EE:" + key;
        context->device = new DeviceHardwareInfo(ble);
    } else {
        context->device = new DeviceHardwareInfo;
        context->device->vendorId = 0x1234;
        context->device->productId = 0x5678;
    }
    context->device->key = key;
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceContexts.insert(key, context);
}

class QuitSequenceRoutine : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = &record;
        // Reset comes before setHooks, so a sequence started in an earlier test does not carry
        // over.
        QuitSequence::reset();
        QuitSequence::setHooks(routineHooks(record));
    }
    void TearDown() override {
        QuitSequence::reset();
        QUIHelper::setQuestionAnswerer({});
        recorder = nullptr;
    }
    QuitRecorder record{QuitRecorder::Leave::SetsLeft};
};

TEST_F(QuitSequenceRoutine, StepsRunInOrderAndContextsDieOnTheGuiThread) {
    addContext("11", true);
    addContext("22", false);
    QPointer<TestMainWindow> window = new TestMainWindow;
    TestMainWindow* raw = window.data();
    window->show();
    // backgroundStops is checked right after the trigger, so the background stop happens before
    // trigger returns.
    window->trayAction(IMainWindow::QuitAction)->trigger();
    EXPECT_EQ(raw->backgroundStops, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return record.left.load(); }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isNull(); }));

    // Only the Bluetooth device "11" reaches the Bluetooth step; the HID device "22" does not.
    const QStringList expected{"upgrade service", "registry",        "saveAll",
                               "word capture",    "first opened",    "bluetooth",
                               "context deleted", "context deleted", "quit"};
    EXPECT_EQ(record.steps, expected);
    EXPECT_EQ(record.bluetooth, QStringList({"hci0-AA:BB:CC:DD:EE:11"}));
    QThread* gui = QCoreApplication::instance()->thread();
    const QStringList guiSteps{"word capture", "bluetooth", "context deleted", "quit"};
    // Steps listed in guiSteps must run on the GUI thread, and every other step must run off it.
    for (int i = 0; i < record.steps.size(); ++i) {
        if (guiSteps.contains(record.steps[i]))
            EXPECT_EQ(record.threads[i], gui) << record.steps[i].toStdString();
        else
            EXPECT_NE(record.threads[i], gui) << record.steps[i].toStdString();
    }
    EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
    EXPECT_EQ(record.restarts.load(), 0);
}

TEST_F(QuitSequenceRoutine, EveryExitRunsTheRoutineOnceWithAtMostOneRestart) {
    enum Path { TrayQuit, LogOff, GpuRestart, Reboot };
    struct Case {
        const char* name;
        Path path;
        int restarts;
    };
    const Case cases[] = {
        {"quit", TrayQuit, 0},
        {"log-off", LogOff, 0},
        {"GPU restart", GpuRestart, 1},
        {"reboot", Reboot, 1},
    };
    for (const Case& c : cases) {
        // Each case gets its own recorder. The global pointer is switched to it and set back to
        // the fixture's record when the case ends.
        QuitRecorder local{QuitRecorder::Leave::SetsLeft};
        recorder = &local;
        QuitSequence::reset();
        QuitSequence::setHooks(routineHooks(local));
        auto* events = new SystemEventSource;
        QPointer<TestMainWindow> window =
            new TestMainWindow{std::unique_ptr<SystemEventSource>(events)};
        // EnableGpu is stored as false, so the GPU path's "1" is a change and asks; the answerer
        // says Yes.
        settings().setValue("/Setting/EnableGpu", false);
        QUIHelper::setQuestionAnswerer([](const QString&) { return int(QMessageBox::Yes); });
        const auto trigger = [&] {
            switch (c.path) {
            case TrayQuit:
                window->quitApplication(false);
                break;
            case LogOff:
                emit events->shutdownRequested();
                break;
            case GpuRestart:
                window->updateBrowserSetting({{"enableGpu", "1"}});
                break;
            case Reboot:
                window->quitAndRestart();
                break;
            }
        };
        trigger();
        // A second request while quitting adds nothing, a restart included.
        window->quitAndRestart();
        ASSERT_TRUE(testsupport::waitUntil([&] { return local.left.load(); }, 10000)) << c.name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return window.isNull(); })) << c.name;
        EXPECT_EQ(local.steps.filter("saveAll").size(), 1) << c.name;
        EXPECT_EQ(local.steps.filter("quit").size(), 1) << c.name;
        EXPECT_EQ(local.restarts.load(), c.restarts) << c.name;
        recorder = &record;
    }
}

TEST_F(QuitSequenceRoutine, BrowserSettingIsWrittenAndAskedOnlyWhenItChanges) {
    struct Case {
        const char* name;
        QMap<QString, QString> params;
        QVariant stored;
        int answer;
        bool asked;
        QVariant after;
        bool quits;
    };
    // "No" still stores true: the value is written before the question, and the answer only
    // decides the restart. "x" with true stored becomes false, is asked about and does not quit.
    const Case cases[] = {
        {"no key", {{"other", "1"}}, false, QMessageBox::Yes, false, false, false},
        {"unchanged", {{"enableGpu", "0"}}, false, QMessageBox::Yes, false, false, false},
        {"No", {{"enableGpu", "1"}}, false, QMessageBox::No, true, true, false},
        {"not a number", {{"enableGpu", "x"}}, true, QMessageBox::No, true, false, false},
        {"Yes", {{"enableGpu", "1"}}, false, QMessageBox::Yes, true, true, true},
    };
    for (const Case& c : cases) {
        QPointer<TestMainWindow> window = new TestMainWindow;
        settings().setValue("/Setting/EnableGpu", c.stored);
        int asked = 0;
        QUIHelper::setQuestionAnswerer([&](const QString& text) {
            ++asked;
            EXPECT_EQ(text, "修改生效需要重启程序，是否重启?");
            return c.answer;
        });
        window->updateBrowserSetting(c.params);
        EXPECT_EQ(asked > 0, c.asked) << c.name;
        EXPECT_EQ(settings().value("/Setting/EnableGpu").toBool(), c.after.toBool()) << c.name;
        EXPECT_EQ(QuitSequence::started(), c.quits) << c.name;
        // The sequence deletes the window itself. Only the "Yes" case quits, so the fixture's
        // record counts a single restart.
        if (c.quits) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return window.isNull(); }, 10000));
            EXPECT_EQ(record.restarts.load(), 1);
        } else {
            delete window.data();
        }
    }
}

TEST(MainWindowBase, PrivacyContextByNameAndThePrivacyWindow) {
    TestMainWindow window;
    DeviceContext device;
    // setProperty returns true only for a declared property, so privacyContext can be read and
    // written by name.
    ASSERT_TRUE(window.setProperty("privacyContext", QVariant::fromValue(&device)));
    EXPECT_EQ(window.privacyContext, &device);
    EXPECT_EQ(window.property("privacyContext").value<DeviceContext*>(), &device);

    window.hidePrivacyWindow(false); // no window: nothing
    window.privacyWindow = new WebWindow("privacy", QString(), &device, nullptr);
    // No browser on the offscreen platform: the page view stays hidden with its window.
    window.privacyWindow->webView()->hide();
    struct Case {
        bool close;
        int state;
        bool visible;
    };
    // A closed window ends hidden. A hidden one is shown again unless isConsentPrivate is 1: 0 and
    // -1 show it.
    const Case cases[] = {{false, 0, true}, {true, 0, false}, {false, 1, false}, {false, -1, true}};
    for (const Case& c : cases) {
        // A window to close is open; one to show again is hidden.
        window.privacyWindow->setVisible(c.close);
        settings().isConsentPrivate = c.state;
        window.hidePrivacyWindow(c.close);
        EXPECT_EQ(window.privacyWindow->isVisible(), c.visible) << c.close << c.state;
    }
    settings().isConsentPrivate = -1;
    window.privacyContext = nullptr;
}

// The text of the toast dialog's label, or empty if no dialog exists yet.
QString lastToast() {
    ToastDlg* dialog = Toast::instance()->dialog();
    return dialog ? dialog->messageLabel()->text() : QString();
}

TEST(MainWindowBase, MenuEntriesThatCannotActSayWhy) {
    TestMainWindow window;
    RunEnv::setCurrentDevice(nullptr);
    Toast::instance()->setSuppressed(false);
    const QString server = settings().appServer;
    settings().appServer.clear();
    const struct {
        IMainWindow::TrayAction action;
        const char* text;
    } cases[] = {
        {IMainWindow::CheckUpdateAction, "未配置更新服务器, 无法检查更新"},
        {IMainWindow::BrowserSettingsAction, "当前无设备!"},
    };
    for (const auto& c : cases) {
        // The label is cleared so the wait matches the new toast, not an older one with the same
        // text.
        if (ToastDlg* dialog = Toast::instance()->dialog())
            dialog->messageLabel()->clear();
        window.trayAction(c.action)->trigger();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return lastToast() == QString::fromUtf8(c.text);
        })) << c.text
            << " / shown: " << lastToast().toStdString();
    }
    settings().appServer = server;
}

TEST(MainWindowBase, BrowserSettingsOpenOnlyWithACurrentDevice) {
    TestMainWindow window;
    RunEnv::setCurrentDevice(nullptr);
    window.trayAction(IMainWindow::BrowserSettingsAction)->trigger();
    // With no current device, no dialog is made.
    EXPECT_EQ(window.browserSettingsDialog(), nullptr);

    DeviceContext device;
    RunEnv::setCurrentDevice(&device);
    // With EnableGpu true, the dialog's paramMap holds "1" and the GPU box is checked.
    Configurations::get()->appConfig.setValue("/Setting/EnableGpu", true);
    window.showBrowserSettingsTriggered();
    ASSERT_NE(window.browserSettingsDialog(), nullptr);
    EXPECT_EQ(window.browserSettingsDialog()->paramMap.value("enableGpu"), "1");
    EXPECT_TRUE(window.browserSettingsDialog()->gpuCheckBox()->isChecked());
    EXPECT_TRUE(window.browserSettingsDialog()->isVisible());
    RunEnv::setCurrentDevice(nullptr);
}

} // namespace
