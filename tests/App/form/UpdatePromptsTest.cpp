// The main window as the receiver of the update machinery: the update and firmware prompts, the
// tray menu during a download, the hand-over of a downloaded installer and the firmware
// transfer with its progress and failures.

#include "DevicePageFixture.h"

#include "form/QuitSequence.h"
#include "form/dialog/FirmwareUpgradeDialog.h"
#include "form/dialog/UpgradeDialog.h"
#include "form/dialog/UpgradeForm.h"
#include "logic/common/UsbOtaHelper.h"
#include "support/RecordingDesktop.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using pagetest::DevicePageFixture;

// The quit hooks record into order: saving adds "save", and leaving the loop adds how many files
// the launcher had opened at that moment. A test can thus check that an installer opens only after
// the quit.
class UpdatePrompts : public DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        QuitSequence::Hooks hooks = pagetest::quietQuitHooks();
        hooks.saveAll = [this] { order << QStringLiteral("save"); };
        hooks.leaveEventLoop = [this] {
            order << QStringLiteral("quit, %1 opened").arg(launcher.opened.size());
        };
        QuitSequence::setHooks(hooks);
    }
    void TearDown() override {
        // Waits up to 10 s for a running quit sequence to end and flushes deferred deletes before
        // resetting. privacyContext is cleared only if the window still exists, since a test may
        // have had it deleted and released.
        testsupport::waitUntil([] { return !QuitSequence::running(); }, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuitSequence::reset();
        RunEnv::setCurrentDevice(nullptr);
        if (window)
            window->privacyContext = nullptr;
        DevicePageFixture::TearDown();
    }

    /// A current device reached over Bluetooth LE (no ids) or USB.
    DeviceContext* currentDevice(const QString& key, bool bluetooth) {
        // Without vendor and product ids the context stands for Bluetooth LE; USB gets the two
        // nonzero ids.
        DeviceContext* context = addContext(key, 7);
        if (!bluetooth) {
            context->device->vendorId = 0x1234;
            context->device->productId = 0x5678;
        }
        RunEnv::setCurrentDevice(context);
        return context;
    }
    bool trayOffers(IMainWindow::TrayAction which) const {
        // True only while the tray menu currently contains that action.
        return window->trayMenu()->actions().contains(window->trayAction(which));
    }
    QString firmwareTip() const {
        return window->firmwareDialog()->form()->lbUpgradeContent->text();
    }

    testsupport::RecordingLauncher launcher;
    QStringList order;
};

// Only one prompt is up at a time. A firmware offer while the update prompt shows makes no dialog,
// and an update offer while the firmware prompt shows leaves the hidden update prompt unchanged.
// With both hidden, the 2.0.2 offer makes a new dialog whose major flag is true.
TEST_F(UpdatePrompts, EachPromptIsDroppedWhileTheOtherIsUp) {
    currentDevice(QStringLiteral("ble"), true);
    window->upgrade_newVersion(QStringLiteral("2.0.0"), false, QStringLiteral("t"),
                               QStringLiteral("notes"));
    ASSERT_NE(window->upgradeDialog(), nullptr);
    EXPECT_TRUE(window->upgradeDialog()->isVisible());
    EXPECT_TRUE(window->isVisible());

    window->firmwareUpgrade_newVersion(QStringLiteral("1.2"), QStringLiteral("fw"), QString());
    EXPECT_EQ(window->firmwareDialog(), nullptr);

    window->upgradeDialog()->hide();
    window->firmwareUpgrade_newVersion(QStringLiteral("1.2"), QStringLiteral("fw"), QString());
    ASSERT_NE(window->firmwareDialog(), nullptr);
    EXPECT_TRUE(window->firmwareDialog()->isVisible());

    UpgradeDialog* hidden = window->upgradeDialog();
    window->upgrade_newVersion(QStringLiteral("2.0.1"), false, QStringLiteral("t"), QString());
    EXPECT_EQ(window->upgradeDialog(), hidden);
    EXPECT_FALSE(hidden->isVisible());

    // With neither prompt up, a new announcement replaces the hidden prompt.
    window->firmwareDialog()->hide();
    window->upgrade_newVersion(QStringLiteral("2.0.2"), true, QStringLiteral("t"), QString());
    EXPECT_NE(window->upgradeDialog(), hidden);
    EXPECT_TRUE(window->upgradeDialog()->major());
}

TEST_F(UpdatePrompts, TheFirstProgressSwapsTheTrayMenuStopAndCompleteSwapBack) {
    Configurations::get()->appConfig.isHiddenUpdate = false;
    window->upgrade_newVersion(QStringLiteral("2.0.0"), false, QString(), QString());
    ASSERT_TRUE(trayOffers(IMainWindow::CheckUpdateAction));

    // The first progress swaps the tray's check-update action for show-progress. 0.257 shows as
    // 25, so the fraction is truncated, not rounded to 26.
    window->upgrade_downloadProgress(0.257);
    EXPECT_TRUE(trayOffers(IMainWindow::ShowProgressAction));
    EXPECT_FALSE(trayOffers(IMainWindow::CheckUpdateAction));
    EXPECT_EQ(window->upgradeDialog()->form()->pbDownload->value(), 25);
    window->upgrade_downloadProgress(0.5);
    EXPECT_EQ(window->upgradeDialog()->form()->pbDownload->value(), 50);
    EXPECT_EQ(window->trayMenu()->actions().size(), 5);

    QPointer<UpgradeDialog> prompt(window->upgradeDialog());
    // Stopping drops the window's pointer to the prompt and restores the tray action. The prompt
    // itself goes by deferred delete, so it is null only after those events are flushed.
    window->upgrade_downloadStop(QStringLiteral("stopped"));
    EXPECT_EQ(window->upgradeDialog(), nullptr);
    EXPECT_TRUE(trayOffers(IMainWindow::CheckUpdateAction));
    EXPECT_FALSE(trayOffers(IMainWindow::ShowProgressAction));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompt.isNull());

    // A later progress swaps the tray again. Completion swaps it back even when the installer path
    // does not exist.
    window->upgrade_downloadProgress(0.1);
    EXPECT_TRUE(trayOffers(IMainWindow::ShowProgressAction));
    window->upgrade_downloadComplete(QStringLiteral("/nonexistent/installer.deb"));
    EXPECT_TRUE(trayOffers(IMainWindow::CheckUpdateAction));
    EXPECT_FALSE(trayOffers(IMainWindow::ShowProgressAction));
}

// A missing installer logs the error and sends a statistics event. Waiting 1500 ms, past the delay
// used for a present file, shows that no quit starts and nothing is opened.
TEST_F(UpdatePrompts, AMissingInstallerIsAnErrorEventAndTheProgramStays) {
    window->upgrade_downloadComplete(QStringLiteral("/nonexistent/installer.deb"));
    EXPECT_EQ(logged(QStringLiteral("下载出错: 找不到文件  \"/nonexistent/installer.deb\"")), 1);
    EXPECT_EQ(logged(QStringLiteral("send eror event to statistic: \"下载出错: 找不到文件\"")), 1);
    // Past the quit delay of a present file: nothing quits.
    testsupport::waitUntil([] { return QuitSequence::started(); }, 1500);
    EXPECT_FALSE(QuitSequence::started());
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(UpdatePrompts, APresentInstallerQuitsThroughTheShutdownThenOpens) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("installer.deb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("package");
    file.close();

    // The quit does not start inside downloadComplete. The file is opened only after save and quit
    // have run (0 opened when the loop was left), and as a file URL, never started as a program.
    window->upgrade_downloadComplete(path);
    EXPECT_FALSE(QuitSequence::started());
    QPointer<WebMainWindow> quitting(window.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launcher.opened.isEmpty(); }, 10000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("save"), QStringLiteral("quit, 0 opened")}));
    EXPECT_EQ(launcher.opened, QStringList{QUrl::fromLocalFile(path).toString()});
    EXPECT_TRUE(launcher.started.isEmpty());
    // The shutdown deletes the window it quits from.
    EXPECT_TRUE(testsupport::waitUntil([&] { return quitting.isNull(); }, 30000));
    // The shutdown deleted the window, so the fixture's owner releases it instead of deleting it a
    // second time.
    if (quitting.isNull())
        window.release();
}

// A Bluetooth device is prompted at once. For USB the existing dialog stays hidden until
// checkOtaResult(true); false keeps it hidden, and true makes a new visible dialog. With no
// current device the offer falls back to privacyContext, and with neither it is logged and
// dropped.
TEST_F(UpdatePrompts, BluetoothIsPromptedAtOnceUsbOnlyAfterTheDeviceAgrees) {
    currentDevice(QStringLiteral("ble"), true);
    window->firmwareUpgrade_newVersion(QStringLiteral("1.2"), QStringLiteral("fw"),
                                       QStringLiteral("notes"));
    ASSERT_NE(window->firmwareDialog(), nullptr);
    EXPECT_TRUE(window->firmwareDialog()->isVisible());
    EXPECT_EQ(logged(QStringLiteral("firmwareUpgrade_newVersion found :  \"fw\"")), 1);
    window->firmwareDialog()->hide();

    DeviceContext* usb = currentDevice(QStringLiteral("usb"), false);
    FirmwareUpgradeDialog* before = window->firmwareDialog();
    window->firmwareUpgrade_newVersion(QStringLiteral("1.3"), QStringLiteral("usb fw"), QString());
    EXPECT_EQ(window->firmwareDialog(), before);
    EXPECT_FALSE(before->isVisible());
    window->firmwareUpgrade_checkOtaResult(false);
    EXPECT_FALSE(window->firmwareDialog()->isVisible());
    window->firmwareUpgrade_checkOtaResult(true);
    EXPECT_NE(window->firmwareDialog(), before);
    EXPECT_TRUE(window->firmwareDialog()->isVisible());
    EXPECT_EQ(logged(QStringLiteral("firmwareUpgrade_newVersion found :  \"usb fw\"")), 1);

    // No current device: the device of the privacy step is the one asked about.
    window->firmwareDialog()->hide();
    RunEnv::setCurrentDevice(nullptr);
    window->privacyContext = usb;
    testsupport::LogCapture::instance().clear();
    window->firmwareUpgrade_newVersion(QStringLiteral("1.4"), QStringLiteral("p"), QString());
    window->firmwareUpgrade_checkOtaResult(true);
    EXPECT_EQ(logged(QStringLiteral("firmwareUpgrade_newVersion found :  \"p\"")), 1);
    // Neither: the offer is dropped.
    window->privacyContext = nullptr;
    window->firmwareUpgrade_newVersion(QStringLiteral("1.5"), QStringLiteral("none"), QString());
    EXPECT_EQ(logged(QStringLiteral("no device for the firmware offer")), 1);
}

// After a USB offer is accepted, a finished download is refused when the current device changes or
// when the same context's model code changes from 7 to 8. Each case clears the log and the tip
// first, then expects one refusal log, the tip set, and no USB update running.
TEST_F(UpdatePrompts, AnImageOfferedForOneDeviceIsRefusedToAnother) {
    DeviceContext* offered = currentDevice(QStringLiteral("offered"), false);
    window->firmwareUpgrade_newVersion(QStringLiteral("1.2"), QStringLiteral("fw"), QString());
    window->firmwareUpgrade_checkOtaResult(true);
    ASSERT_NE(window->firmwareDialog(), nullptr);

    struct Case {
        const char* name;
        std::function<void()> swap;
    };
    const std::vector<Case> cases = {
        {"another device", [&] { currentDevice(QStringLiteral("other"), false); }},
        {"same key, another model",
         [&] {
             RunEnv::setCurrentDevice(offered);
             offered->device->setModelCode(8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.swap();
        testsupport::LogCapture::instance().clear();
        window->firmwareDialog()->setMessageTip(QString());
        window->firmwareUpgrade_downloadComplete(QStringLiteral("/tmp/fw.bin"), 10);
        EXPECT_EQ(logged(QStringLiteral("refused for the current device")), 1);
        EXPECT_EQ(firmwareTip(), QStringLiteral("固件校验失败"));
        EXPECT_FALSE(UsbOtaHelper::instance()->isUpdating());
    }
}

TEST_F(UpdatePrompts, TransferFailuresAndMessageCodesAreTheTip) {
    currentDevice(QStringLiteral("usb"), false);
    window->firmwareUpgrade_newVersion(QStringLiteral("1.2"), QStringLiteral("fw"), QString());
    window->firmwareUpgrade_checkOtaResult(true);
    ASSERT_NE(window->firmwareDialog(), nullptr);

    // Codes -1 and 3 set their tip texts, while 2 and 0 blank the tip, replacing the "earlier"
    // text.
    const std::pair<int, const char*> codes[] = {
        {-1, "固件校验失败"}, {3, "固件下载失败"}, {2, ""}, {0, ""}};
    for (const auto& code : codes) {
        window->firmwareDialog()->setMessageTip(QStringLiteral("earlier"));
        window->firmwareUpgrade_messageTip(code.first);
        EXPECT_EQ(firmwareTip(), QString::fromUtf8(code.second)) << code.first;
    }

    // The image cannot be read: the USB transfer's failure reaches the prompt.
    window->firmwareUpgrade_downloadComplete(QStringLiteral("/nonexistent/fw.bin"), 10);
    EXPECT_EQ(firmwareTip(), QStringLiteral("固件文件无效"));
    EXPECT_FALSE(UsbOtaHelper::instance()->isUpdating());
}

TEST_F(UpdatePrompts, OnlyAFinishedTransferClearsTheFirmwareMark) {
    DeviceContext* device = currentDevice(QStringLiteral("ble"), true);
    addTab(device, QStringLiteral("./device/index.html"), 1);
    const QString cleared =
        QStringLiteral("CefViewWidget::executeJavascriptWithResult:  \"showFirmwareUpgrade(0);\"");
    // Progress 99 leaves the page's firmware mark; only 100 runs the script that clears it.
    window->firmwareUpgrade_upgradeProgress(99);
    EXPECT_EQ(logged(cleared), 0);
    window->firmwareUpgrade_upgradeProgress(100);
    EXPECT_EQ(logged(cleared), 1);

    // The Bluetooth plug-in's transfer reports its progress to the window.
    window->firmwareUpgrade_newVersion(QStringLiteral("1.2"), QStringLiteral("fw"), QString());
    ASSERT_NE(window->firmwareDialog(), nullptr);
    // With a Bluetooth current device, the finished download starts a transfer whose progress
    // reaches the window. The test waits for the mark to be cleared a second time and the prompt's
    // bar to read 100.
    window->firmwareUpgrade_downloadComplete(QStringLiteral("/tmp/fw.bin"), 10);
    EXPECT_TRUE(testsupport::waitUntil([&] { return logged(cleared) == 2; }));
    EXPECT_EQ(window->firmwareDialog()->form()->pbDownload->value(), 100);
}

} // namespace
