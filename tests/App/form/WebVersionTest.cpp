// The custom web version prompt: what is recorded, when the prompt shows, and what OK does.

#include "DevicePageFixture.h"

#include "form/QuitSequence.h"
#include "form/dialog/CustomMessageBox.h"

namespace {

using pagetest::DevicePageFixture;

// Runs on the device page with the quit hooks made quiet, except that arming a restart only
// increments `restarts`, so a confirmed prompt can be counted without relaunching anything.
class WebVersion : public DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        QuitSequence::Hooks hooks = pagetest::quietQuitHooks();
        hooks.armRestart = [this] { ++restarts; };
        QuitSequence::setHooks(hooks);
    }
    void TearDown() override {
        // Waits up to 10 s for any quit sequence started by OK to finish, then processes pending
        // deferred deletions so they run before the sequence is reset and the base teardown runs.
        testsupport::waitUntil([] { return !QuitSequence::running(); }, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuitSequence::reset();
        DevicePageFixture::TearDown();
    }
    // Counts the prompts that are children of the window. Each prompting call adds one, so the
    // count can exceed one when earlier prompts were not deleted.
    int prompts() const { return window->findChildren<CustomMessageBox*>().size(); }
    // Writes both the in-memory field and the stored setting, so the check and the assertions on
    // the setting start from the same local version.
    static void setLocal(const QString& version) {
        AppConfig& config = Configurations::get()->appConfig;
        config.customWebVersion = version;
        config.setValue(QStringLiteral("/UserSetting/CustomWebVersion"), version);
    }
    int restarts = 0;
};

// Each row gives the local version, the reported one, whether a prompt appears and what the
// setting holds afterwards. An empty or "0" local version takes the reported one silently.
// Otherwise only a later report prompts, and the local value stays until OK. Parts compare as
// numbers: "1.10" is later than "1.9" although it sorts earlier as text, and "2.0" beats "1.9.9"
// on the first part. A non-numeric part on either side neither prompts nor stores.
TEST_F(WebVersion, ReportsAreRecordedPromptedOrIgnored) {
    AppConfig& config = Configurations::get()->appConfig;
    struct Case {
        const char* local;
        const char* reported;
        bool prompt;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"", "1.0.5", false, "1.0.5"},
        {"0", "1.0.5", false, "1.0.5"},
        {"0", "0", false, "0"},
        {"1.0.5", "1.0.6", true, "1.0.5"},
        {"1.0.5", "1.0.5", false, "1.0.5"},
        {"1.0.5", "1.0.4", false, "1.0.5"},
        {"1.9", "1.10", true, "1.9"},
        {"1.9.9", "2.0", true, "1.9.9"},
        {"1.0", "1.a", false, "1.0"},
        {"x", "1.0", false, "x"},
    };
    for (const Case& c : cases) {
        // Prompts left by the previous row are deleted, so `prompts()` counts only this row's.
        qDeleteAll(window->findChildren<CustomMessageBox*>());
        setLocal(QString::fromUtf8(c.local));
        testsupport::LogCapture::instance().clear();
        window->checkCustomVersion(QString::fromUtf8(c.reported));
        EXPECT_EQ(prompts(), c.prompt ? 1 : 0) << c.local << " / " << c.reported;
        EXPECT_EQ(config.value(QStringLiteral("/UserSetting/CustomWebVersion")).toString(),
                  QString::fromUtf8(c.stored))
            << c.local << " / " << c.reported;
    }
    // A non-numeric part in the reported version logs the range message exactly once. The text is
    // matched exactly as it stands.
    setLocal(QStringLiteral("1.0"));
    testsupport::LogCapture::instance().clear();
    window->checkCustomVersion(QStringLiteral("1.x"));
    EXPECT_EQ(logged(QStringLiteral("checkCustomVersion:  The data range is out of bounds")), 1);
    qDeleteAll(window->findChildren<CustomMessageBox*>());
}

// A prompt is cancelled, then two later reports arrive before OK is pressed.
TEST_F(WebVersion, CancelKeepsTheVersionOkStoresTheLaterOneAndRestartsOnce) {
    AppConfig& config = Configurations::get()->appConfig;
    setLocal(QStringLiteral("1.0.5"));
    // Cleared first, so `cleanCache` being true after OK shows that OK set it.
    config.setCleanCache(false);
    window->checkCustomVersion(QStringLiteral("1.0.6"));
    window->closeCheckCustomVersionDlg(false);
    EXPECT_EQ(config.customWebVersion, QStringLiteral("1.0.5"));
    EXPECT_FALSE(config.cleanCache);
    EXPECT_EQ(restarts, 0);

    window->checkCustomVersion(QStringLiteral("1.0.7"));
    window->checkCustomVersion(QStringLiteral("1.0.8"));
    // Three, because the cancelled prompt is still a child of the window when the two later ones
    // open.
    EXPECT_EQ(prompts(), 3);
    // OK stores the latest reported version, "1.0.8", and not "1.0.7". It writes both the field
    // and the setting, marks the cache for cleaning and starts the quit sequence that arms one
    // restart.
    window->closeCheckCustomVersionDlg(true);
    EXPECT_EQ(config.customWebVersion, QStringLiteral("1.0.8"));
    EXPECT_EQ(config.value(QStringLiteral("/UserSetting/CustomWebVersion")).toString(),
              QStringLiteral("1.0.8"));
    EXPECT_TRUE(config.cleanCache);
    // The quit sequence deletes the window it quits from.
    QPointer<WebMainWindow> quitting(window.get());
    EXPECT_TRUE(testsupport::waitUntil([&] { return restarts == 1 && quitting.isNull(); }, 10000));
    // Once the sequence has deleted the window, the pointer is released so that the fixture does
    // not delete it a second time.
    if (quitting.isNull())
        window.release();
    EXPECT_EQ(restarts, 1);
}

} // namespace
