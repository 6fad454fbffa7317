#include "form/dialog/UpgradeDialog.h"
#include "config/Configurations.h"
#include "form/dialog/FirmwareUpgradeDialog.h"
#include "form/dialog/LoadingDialog.h"
#include "form/dialog/UpgradeForm.h"
#include "qui/QUIHelper.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"
#include "util/AppHelper.h"

#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

// The toast expected when ignore is pressed on a major version.
const QString CannotIgnore = QStringLiteral("最新版本有重大升级, 无法忽略, 请更新最新版本");
// The toast expected when a major prompt is closed or escaped.
const QString MajorClose = QStringLiteral("最新版本有重大升级, 更新之前无法使用, 请更新最新版本");

// Counts recorded toasts carrying this text, with the fixed arguments 1 and 2000 as given here.
int toasts(const QString& text) {
    return testsupport::ToastRecorder::instance().count(1, text, 2000);
}

class UpgradePrompt : public ::testing::Test {
protected:
    // Also called by hand once per table case, so each case starts with no log, no toasts and an
    // empty ignore list.
    void SetUp() override {
        LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        Configurations::get()->appConfig.setValue(QStringLiteral("/UserSetting/IgnoreVersions"),
                                                  QString());
    }
    // Clears the answerer a test installed so it does not carry into the next test.
    void TearDown() override { QUIHelper::setQuestionAnswerer({}); }
    /// A shown prompt whose download start and stop are counted.
    std::unique_ptr<UpgradeDialog> prompt(bool major, const QString& version = "2.1.0") {
        auto dialog = std::make_unique<UpgradeDialog>();
        // Both lambdas capture this, so a returned prompt must not outlive the fixture.
        dialog->setDownloadActions([this] { ++starts; }, [this] { ++stops; });
        dialog->setNewVersion(version, major, QStringLiteral("title"), QStringLiteral("notes"));
        dialog->show();
        return dialog;
    }
    // The stored ignore list as a string. After ignoring 2.1.0 once it reads [2.1.0], and an empty
    // string means nothing stored.
    static QString ignored() {
        return Configurations::get()
            ->appConfig.value(QStringLiteral("/UserSetting/IgnoreVersions"))
            .toString();
    }

    /// Takes the prompt's quit request by name, as the main window does.
    testsupport::MainWindowCalls window{"quitApplication(bool)"};
    // Download starts counted through the prompt's start action.
    int starts = 0;
    // Download stops counted through the prompt's stop action.
    int stops = 0;
};

TEST_F(UpgradePrompt, ConstructionShowsOnlyUpdateAndIgnoreWithKeyedTexts) {
    // Built and checked before setNewVersion: name, title, flags and button texts are already set
    // by construction.
    UpgradeDialog dialog;
    UpgradeForm* ui = dialog.form();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("UpgradeDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("应用升级"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(ui->btnUpgrade->text(), QStringLiteral("立即升级"));
    EXPECT_EQ(ui->btnHide->text(), QStringLiteral("隐藏下载页面"));
    dialog.setNewVersion(QStringLiteral("2.1.0"), false, QStringLiteral("not shown"),
                         QStringLiteral("fixes"));
    dialog.show();
    // The version label is a fixed prefix followed by the version. The content label shows the
    // notes argument.
    EXPECT_EQ(ui->lbNewVersion->text(), QStringLiteral("发现新版本2.1.0"));
    EXPECT_EQ(ui->lbUpgradeContent->text(), QStringLiteral("fixes"));
    // For a minor version that has just been shown, only upgrade and ignore are visible.
    EXPECT_TRUE(ui->btnUpgrade->isVisible());
    EXPECT_TRUE(ui->btnIgnore->isVisible());
    EXPECT_FALSE(ui->btnHide->isVisible());
    EXPECT_FALSE(ui->btnStop->isVisible());
    EXPECT_FALSE(ui->pbDownload->isVisible());
    // Minor versions leave the prompt non-modal. The major case is checked in
    // MajorVersionIsApplicationModal.
    EXPECT_EQ(dialog.windowModality(), Qt::NonModal);

    // The firmware prompt has its own object name and title.
    FirmwareUpgradeDialog firmware;
    EXPECT_EQ(firmware.objectName(), QStringLiteral("FirmwareUpgradeDialog"));
    EXPECT_EQ(firmware.windowTitle(), QStringLiteral("固件升级"));
}

// The application prompt's buttons and closing, per state: what is started, stopped, stored,
// toasted and whether the prompt stays.
TEST_F(UpgradePrompt, ApplicationPromptFollowsItsStateTable) {
    // Each case performs exactly one of these user actions.
    enum Action { Upgrade, Ignore, Hide, Stop, Close, Escape };
    struct Case {
        const char* name;
        bool major;
        Action action;
        // answer is returned by the question answerer; only the two major stop cases use it, and
        // quits is 1 only for the Yes answer.
        int answer; // question box answer for a stop
        int starts, stops, quits;
        bool visible;
        const QString* toast;
        const char* ignoredAfter;
    };
    // Read one row as: a major prompt closed by Escape starts and stops nothing, stays visible,
    // shows the close toast once and stores no ignored version.
    const Case cases[] = {
        {"upgrade", false, Upgrade, 0, 1, 0, 0, true, nullptr, ""},
        {"ignore", false, Ignore, 0, 0, 0, 0, false, nullptr, "[2.1.0]"},
        {"ignore major", true, Ignore, 0, 0, 0, 0, true, &CannotIgnore, ""},
        {"hide", false, Hide, 0, 0, 0, 0, false, nullptr, ""},
        {"hide major", true, Hide, 0, 0, 0, 0, false, nullptr, ""},
        {"stop", false, Stop, 0, 0, 1, 0, true, nullptr, ""},
        {"stop major yes", true, Stop, QMessageBox::Yes, 0, 1, 1, true, nullptr, ""},
        {"stop major no", true, Stop, QMessageBox::No, 0, 0, 0, true, nullptr, ""},
        {"close", false, Close, 0, 0, 0, 0, false, nullptr, ""},
        {"close major", true, Close, 0, 0, 0, 0, true, &MajorClose, ""},
        {"escape major", true, Escape, 0, 0, 0, 0, true, &MajorClose, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One test body covers every row, so the per-test state is reset here by hand along with
        // the counters and the recorded window calls.
        SetUp();
        starts = stops = 0;
        window.clear();
        QStringList asked;
        // Records each question asked and answers with the row's value.
        QUIHelper::setQuestionAnswerer([&](const QString& text) {
            asked << text;
            return c.answer;
        });
        auto dialog = prompt(c.major);
        UpgradeForm* ui = dialog->form();
        // A stop needs a download in progress, so the upgrade handler is called directly first.
        // starts is then zeroed so only the action's own start counts.
        if (c.action == Stop)
            dialog->on_btnUpgrade_clicked(false);
        starts = 0;
        switch (c.action) {
        case Upgrade:
            // Upgrading swaps upgrade and ignore for stop and hide.
            ui->btnUpgrade->click();
            EXPECT_FALSE(ui->btnUpgrade->isVisible());
            EXPECT_FALSE(ui->btnIgnore->isVisible());
            EXPECT_TRUE(ui->btnStop->isVisible());
            EXPECT_TRUE(ui->btnHide->isVisible());
            break;
        case Ignore:
            ui->btnIgnore->click();
            break;
        case Hide:
            ui->btnHide->click();
            break;
        case Stop:
            ui->btnStop->click();
            break;
        case Close:
            dialog->close();
            break;
        case Escape:
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
            break;
        }
        // The quit arrives later, so it is waited for. A stop that must not quit waits QuitDelayMs
        // plus 200 ms, so a late quit would still be counted.
        if (c.quits > 0)
            EXPECT_TRUE(
                testsupport::waitUntil([&] { return window.count("quitApplication") > 0; }));
        else if (c.action == Stop)
            QTest::qWait(UpgradeDialog::QuitDelayMs + 200);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(window.count("quitApplication"), c.quits);
        EXPECT_EQ(dialog->isVisible(), c.visible);
        if (c.toast) {
            EXPECT_EQ(toasts(*c.toast), 1);
        }
        // Across both warning texts there is exactly one toast in toast rows and none elsewhere.
        EXPECT_EQ(toasts(CannotIgnore) + toasts(MajorClose), c.toast ? 1 : 0);
        EXPECT_EQ(ignored(), QString::fromUtf8(c.ignoredAfter));
        // Only a stop on a major prompt asks, once, with the fixed red warning text.
        if (c.action == Stop && c.major) {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked.first(),
                      QStringLiteral(
                          "<font color='red'>版本有重大更新,<br> 不更新的情况下无法使用!</font>"));
            // The prompt keeps its downloading buttons whatever the answer.
            EXPECT_TRUE(ui->btnStop->isVisible());
        } else {
            EXPECT_TRUE(asked.isEmpty());
        }
    }
}

TEST_F(UpgradePrompt, MajorVersionIsApplicationModal) {
    // A major version makes the prompt application-modal.
    auto dialog = prompt(true);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
}

TEST_F(UpgradePrompt, IgnoringAnEmptyVersionAddsNothing) {
    // With an empty version, ignore still hides the prompt but adds nothing to the stored list.
    auto dialog = prompt(false, QString());
    dialog->form()->btnIgnore->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ignored(), QString());
}

TEST_F(UpgradePrompt, ApplicationProgressShowsTheBarAndStaysAtHundred) {
    auto dialog = prompt(false);
    dialog->form()->btnUpgrade->click();
    // The main window hands over the fraction times 100, truncated.
    dialog->setProgress(int(0.996 * 100));
    EXPECT_TRUE(dialog->form()->pbDownload->isVisible());
    // 0.996 × 100 = 99.6, which int() truncates to 99.
    EXPECT_EQ(dialog->form()->pbDownload->value(), 99);
    dialog->setProgress(100);
    EXPECT_EQ(dialog->form()->pbDownload->value(), 100);
    // At 100 the application prompt stays shown, unlike the firmware prompt.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(UpgradePrompt, FirmwarePromptAcceptsAtHundredAndIgnoresAlsoWhenMajor) {
    // Starts from a cleared firmware-ignore flag.
    Configurations::get()->appConfig.setIgnoreFirmwareUpgrade(false);
    int firmwareStarts = 0;
    FirmwareUpgradeDialog firmware;
    firmware.setDownloadAction([&] { ++firmwareStarts; });
    firmware.setNewVersion(QStringLiteral("7"), false, QString(), QStringLiteral("notes"));
    firmware.show();
    // Upgrade runs the single download action once and hides all four buttons.
    firmware.form()->btnUpgrade->click();
    EXPECT_EQ(firmwareStarts, 1);
    EXPECT_FALSE(firmware.form()->btnUpgrade->isVisible());
    EXPECT_FALSE(firmware.form()->btnIgnore->isVisible());
    EXPECT_FALSE(firmware.form()->btnStop->isVisible());
    EXPECT_FALSE(firmware.form()->btnHide->isVisible());
    firmware.setProgress(50);
    EXPECT_TRUE(firmware.isVisible());
    EXPECT_EQ(firmware.form()->pbDownload->value(), 50);
    firmware.setProgress(100);
    // At 100 the firmware prompt closes itself with Accepted.
    EXPECT_FALSE(firmware.isVisible());
    EXPECT_EQ(firmware.result(), QDialog::Accepted);

    FirmwareUpgradeDialog major;
    major.setNewVersion(QStringLiteral("8"), true, QString(), QString());
    major.show();
    // Ignore on the firmware prompt hides it and sets the firmware-ignore flag, both in memory and
    // in the stored setting, even when major.
    major.form()->btnIgnore->click();
    EXPECT_FALSE(major.isVisible());
    EXPECT_TRUE(Configurations::get()->appConfig.ignoreFirmwareUpgrade);
    EXPECT_EQ(Configurations::get()
                  ->appConfig.value(QStringLiteral("/UserSetting/IgnoreFirmwareUpgrade"))
                  .toBool(),
              true);
    // Resets the flag so it does not leak into later tests.
    Configurations::get()->appConfig.setIgnoreFirmwareUpgrade(false);
}

TEST_F(UpgradePrompt, FirmwareFailureTipReplacesTheNotesInRed) {
    FirmwareUpgradeDialog firmware;
    firmware.setNewVersion(QStringLiteral("7"), false, QString(), QStringLiteral("notes"));
    firmware.show();
    // A message tip replaces the notes text, turns it red and leaves the prompt open.
    firmware.setMessageTip(QStringLiteral("固件下载失败"));
    EXPECT_EQ(firmware.form()->lbUpgradeContent->text(), QStringLiteral("固件下载失败"));
    EXPECT_EQ(firmware.form()->lbUpgradeContent->styleSheet(), QStringLiteral("color:red"));
    EXPECT_TRUE(firmware.isVisible());
}

TEST(LoadingDialog, IsModalFramelessAndRunsItsMovie) {
    // Modal, frameless and translucent, with the label playing a running movie scaled to 200 ×
    // 200.
    LoadingDialog dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    ASSERT_NE(dialog.movie(), nullptr);
    EXPECT_TRUE(dialog.movie()->isValid());
    EXPECT_EQ(dialog.movie()->state(), QMovie::Running);
    EXPECT_EQ(dialog.movie()->scaledSize(), QSize(200, 200));
    EXPECT_EQ(dialog.label()->movie(), dialog.movie());
}

} // namespace
