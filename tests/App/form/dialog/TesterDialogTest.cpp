/*
 * Tests TesterDialog's debug-mode gate and its buttons. Buttons that write AppConfig keys then
 * call the restarter, and file buttons ask to open program or device files while keeping device
 * names inside their folder. Removing the device on the server delays the restart until the reply
 * or a timeout. The fixture swaps the restarter for a counter, and takeToast reads and hides the
 * shared toast. A RecordingLauncher records what would open, and RemovalTest serves the removal
 * request through HttpFixture with a serial-bearing device current.
 */
#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/RecordingDesktop.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/dialog/PakageHelperDialog.h"
#include "form/dialog/TesterDialog.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "util/AppHelper.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

using testhttp::HttpFixture;
using testhttp::ScriptedReply;
using testsupport::waitUntil;

namespace {

AppConfig& settings() {
    return Configurations::get()->appConfig;
}
QString root() {
    return AppHelper::instance()->GetAppDataPath();
}

// Returns the visible toast's text and hides it, so the next call sees only a new toast; empty
// when none shows.
QString takeToast() {
    ToastDlg* dialog = Toast::instance()->dialog();
    if (!dialog || !dialog->isVisible())
        return QString();
    const QString text = dialog->messageLabel()->text();
    dialog->hide();
    return text;
}

class TesterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        restarts = 0;
        // Counts restarts instead of restarting; TearDown removes it so no later test calls into
        // this fixture.
        TesterDialog::setRestarter([this] { ++restarts; });
        settings().enableDebugUI.clear();
        RunEnv::setCurrentDevice(nullptr);
        // Drops any toast left from an earlier test.
        takeToast();
    }
    void TearDown() override {
        TesterDialog::setRestarter(nullptr);
        RunEnv::setCurrentDevice(nullptr);
    }
    // A missing button aborts only this helper; the caller carries on.
    static void click(TesterDialog& dialog, const char* name) {
        QPushButton* button = dialog.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    int restarts = 0;
};

TEST_F(TesterDialogTest, TheModeGateShowsTheSettingGroupsAndMakesTheWindowTaller) {
    const struct {
        const char* debugUi;
        int height;
        bool shown;
    } cases[] = {{"devmode", 700, true}, {"KVELMODE", 700, true}, {"", 400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debugUi);
        settings().enableDebugUI = QString::fromLatin1(c.debugUi);
        TesterDialog dialog;
        EXPECT_EQ(dialog.height(), c.height);
        EXPECT_EQ(dialog.width(), 600);
        for (const char* name : {"groupBox_6", "groupBox_7", "groupBox_5", "lbDocUrl"})
            EXPECT_EQ(!dialog.findChild<QWidget*>(QLatin1String(name))->isHidden(), c.shown)
                << name;
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("groupBox_2"))->isHidden());
    }
}

TEST_F(TesterDialogTest, MockModelIsCheckedBeforeItIsWrittenAndTheProgramRestarts) {
    // Seeded with -1, so a refused value shows as an unchanged key.
    settings().setValue(QStringLiteral("/Debug/MockModel"), -1);
    TesterDialog dialog;
    QLineEdit* model = dialog.findChild<QLineEdit*>(QStringLiteral("leModel"));
    const struct {
        const char* text;
        const char* toast;
    } refused[] = {{"", "请填写型号!"},
                   {"0", "请填写有效型号!"},
                   {"-5", "请填写有效型号!"},
                   {"abc", "请填写有效型号!"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        model->setText(QString::fromLatin1(c.text));
        click(dialog, "btnSetMockModel");
        EXPECT_EQ(takeToast(), QString::fromUtf8(c.toast));
        EXPECT_EQ(restarts, 0);
        EXPECT_EQ(settings().value(QStringLiteral("/Debug/MockModel")).toInt(), -1);
    }
    model->setText(QStringLiteral("12"));
    click(dialog, "btnSetMockModel");
    EXPECT_EQ(settings().value(QStringLiteral("/Debug/MockModel")).toInt(), 12);
    EXPECT_EQ(restarts, 1);

    settings().mockModel = 12;
    TesterDialog again;
    EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("leModel"))->text(), QStringLiteral("12"));
    click(again, "btnCleanMockModel");
    EXPECT_EQ(settings().value(QStringLiteral("/Debug/MockModel")).toInt(), -1);
    EXPECT_EQ(restarts, 2);
    settings().mockModel = -1;
}

TEST_F(TesterDialogTest, EnvironmentAndAreaButtonsWriteTheirKeysThenRestart) {
    TesterDialog dialog;
    settings().setValue(QStringLiteral("/Setting/AppServer"), QStringLiteral("x.invalid"));
    // Clears AppServer and stores kvelmode, then restarts; disabling debug clears the mode and
    // restarts again, giving 2.
    click(dialog, "btnSwitchEnvToTest");
    EXPECT_EQ(settings().value(QStringLiteral("/Setting/AppServer")).toString(), QString());
    EXPECT_EQ(settings().value(QStringLiteral("/Debug/EnableDebugUI")).toString(),
              QStringLiteral("kvelmode"));
    click(dialog, "btnDisableDebug");
    EXPECT_EQ(settings().value(QStringLiteral("/Debug/EnableDebugUI")).toString(), QString());
    EXPECT_EQ(restarts, 2);

    // Without a configured development host nothing is switched.
    settings().setValue(QLatin1String(ServiceSettings::DevelopmentApiHostKey), QString());
    click(dialog, "btnSwitchEnvToDev");
    EXPECT_TRUE(takeToast().contains(QStringLiteral("not configured")));
    EXPECT_EQ(restarts, 2);
    settings().setValue(QLatin1String(ServiceSettings::DevelopmentApiHostKey),
                        QStringLiteral("dev.example.invalid"));
    // With a host set, it becomes AppServer, the mode becomes devmode, isFirstOpened is false, and
    // a third restart follows.
    click(dialog, "btnSwitchEnvToDev");
    EXPECT_EQ(settings().value(QStringLiteral("/Setting/AppServer")).toString(),
              QStringLiteral("dev.example.invalid"));
    EXPECT_EQ(settings().value(QStringLiteral("/Debug/EnableDebugUI")).toString(),
              QStringLiteral("devmode"));
    EXPECT_FALSE(settings().value(QStringLiteral("/Setting/isFirstOpened")).toBool());
    EXPECT_EQ(restarts, 3);

    const std::pair<const char*, int> areas[] = {
        {"btnSetArea1", 1}, {"btnSetArea2", 2}, {"btnSetArea0", 0}};
    for (const auto& area : areas) {
        click(dialog, area.first);
        EXPECT_EQ(settings().value(QStringLiteral("/Debug/UserArea")).toInt(), area.second)
            << area.first;
    }
    // Each area button writes its number and restarts, taking 3 to 6.
    EXPECT_EQ(restarts, 6);
}

TEST_F(TesterDialogTest, FileButtonsOpenTheProgramsAndTheDevicesFiles) {
    testsupport::RecordingLauncher opener;
    TesterDialog dialog;
    const auto opened = [&opener](const char* name, TesterDialog& d) {
        opener.clear();
        click(d, name);
        QStringList paths;
        for (const QString& url : opener.opened)
            paths << QUrl(url).toLocalFile();
        return paths;
    };
    EXPECT_EQ(opened("btnOpenDumpFolder", dialog), QStringList{root() + "/logs/"});
    EXPECT_EQ(opened("btnOpenLogFolder", dialog), QStringList{root() + "/logs/"});
    EXPECT_EQ(opened("btnOpenConfigFolder", dialog), QStringList{root() + "/config/"});
    EXPECT_EQ(opened("btnOpenAppConfig", dialog), QStringList{root() + "/config/pelorin.ini"});

    // Without a device: a warning, nothing of a device opened.
    for (const char* name : {"btnOpenDeviceConfig", "btnOpenUserConfig"}) {
        EXPECT_TRUE(opened(name, dialog).isEmpty()) << name;
        EXPECT_FALSE(takeToast().isEmpty()) << name;
    }
    // Without a device the language file is named after the app's edition; with one, after the
    // product's edition.
    settings().edition = QStringLiteral("main");
    EXPECT_EQ(opened("btnOpenLanguageConfig", dialog),
              QStringList{root() + "/config/language/main.json"});

    ProductInfo product;
    product.configFile = root() + "/config/device/mouse/P1/device.json";
    product.edition = QStringLiteral("pro");
    BaseSetting setting;
    setting.serialNumber = QStringLiteral("a1b2c3");
    DeviceContext context;
    context.productInfo = &product;
    context.setting = &setting;
    RunEnv::setCurrentDevice(&context);
    EXPECT_EQ(opened("btnOpenDeviceConfig", dialog), QStringList{product.configFile});
    EXPECT_EQ(opened("btnOpenUserConfig", dialog),
              QStringList{DeviceConfigHelper::settingFolder() + "a1b2c3.json"});
    EXPECT_EQ(opened("btnOpenLanguageConfig", dialog),
              QStringList{root() + "/config/language/pro.json"});
    EXPECT_EQ(opened("btnOpenResource", dialog).size(), 3);

    // Names from the device or its product never leave their folder.
    for (const char* bad : {"../../x", "a/b", "..\\x"}) {
        SCOPED_TRACE(bad);
        product.edition = QString::fromLatin1(bad);
        setting.serialNumber = QString::fromLatin1(bad);
        takeToast();
        EXPECT_TRUE(opened("btnOpenLanguageConfig", dialog).isEmpty());
        EXPECT_FALSE(takeToast().isEmpty());
        EXPECT_TRUE(opened("btnOpenUserConfig", dialog).isEmpty());
        EXPECT_FALSE(takeToast().isEmpty());
    }
    RunEnv::setCurrentDevice(nullptr);
}

class RemovalTest : public TesterDialogTest {
protected:
    void SetUp() override {
        TesterDialogTest::SetUp();
        hardware = new DeviceHardwareInfo();
        hardware->setSerial(QStringLiteral("ab12cd"));
        context.device = hardware;
        RunEnv::setCurrentDevice(&context);
        testsupport::LogCapture::instance().clear();
    }

    // Constructed with the fixture, so the server is up before SetUp runs.
    HttpFixture fixture;
    DeviceContext context;
    DeviceHardwareInfo* hardware = nullptr;
};

TEST_F(RemovalTest, TheRestartWaitsForTheRemovalsReply) {
    fixture.server.setHandler([this](const testhttp::RecordedRequest&) {
        // The reply is written after this check: no restart may have happened yet.
        EXPECT_EQ(restarts, 0);
        return ScriptedReply::text("{\"rc\":\"0\",\"msg\":\"removed\"}");
    });
    TesterDialog dialog;
    click(dialog, "btnCleanServerDeviceInfo");
    ASSERT_TRUE(fixture.waitForRequests(1));
    EXPECT_EQ(fixture.last().method, QByteArray("DELETE"));
    EXPECT_EQ(fixture.last().path(), QByteArray("/api/api-product/device/removeBySn/ab12cd"));
    // The restart comes only after the reply, and the reply's msg is logged.
    ASSERT_TRUE(waitUntil([this] { return restarts == 1; }));
    EXPECT_FALSE(testsupport::LogCapture::instance().matching(QStringLiteral("msg - ")).isEmpty());
    // The predicate never holds, so this only runs the event loop for 300 ms to catch a late
    // second restart.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(restarts, 1) << "one restart only";
}

TEST_F(RemovalTest, ASilentServerDelaysTheRestartByFiveSecondsAtMost) {
    fixture.server.setHandler([](const testhttp::RecordedRequest&) {
        ScriptedReply reply;
        reply.silent = true;
        return reply;
    });
    TesterDialog dialog;
    click(dialog, "btnCleanServerDeviceInfo");
    ASSERT_TRUE(fixture.waitForRequests(1));
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(
        waitUntil([this] { return restarts == 1; }, TesterDialog::RemovalReplyWaitMs + 5000));
}

} // namespace
