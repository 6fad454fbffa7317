/*
 * Tests how the program update helper and the firmware update helper read a driver-list reply
 * served at a fixed path. The fixture sets a known application name and version and deletes the
 * stored VERSION file, so each check compares against a known current version. Signal spies on
 * both helpers count offers and finished installer downloads. Most tests run small case tables,
 * clearing spies and recorded requests before each check and settling afterwards so late signals
 * are still counted.
 */
#include "FirmwareFixture.h"

#include "util/FirmwareUpgradeHelper.h"
#include "util/UpgradeHelper.h"

namespace {

using namespace firmwaretest;

const QByteArray kList = "/goods_drive/getDriveList";
// 2048 identical bytes are served as the installer. The hash in the list is compared with the MD5
// of these bytes.
const QByteArray kInstaller = QByteArray(2048, 's');

class DriverList : public FirmwareTest {
protected:
    void SetUp() override {
        FirmwareTest::SetUp();
        QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
        QFile::remove(AppHelper::instance()->GetAppDataPath() + "/config/VERSION");
    }
    void TearDown() override {
        // The program helper is shared through instance(), so stopping its download keeps a
        // transfer from running on into the next test.
        UpgradeHelper::instance()->stopDownload();
        FirmwareTest::TearDown();
    }

    // The spies are members created with the fixture, so they are connected before any check runs.
    // Because the program helper is shared, its members can keep values from earlier tests.
    UpgradeHelper* program = UpgradeHelper::instance();
    QSignalSpy programOffers{program, &UpgradeHelper::newVersion};
    QSignalSpy installers{program, &UpgradeHelper::downloadComplete};
    FirmwareUpgradeHelper firmware;
    QSignalSpy firmwareOffers{&firmware, &FirmwareUpgradeHelper::newVersion};
};

TEST_F(DriverList, TheProgramsOfferFollowsTheIgnoreListOnlyWhenItIsUsed) {
    Configurations::get()->appConfig.setValue(QStringLiteral("/UserSetting/IgnoreVersions"),
                                              QStringLiteral("[2.1.0]"));
    // The list offers 2.1.0, which is also on the ignore list set above. Only the check that uses
    // the ignore list should suppress the offer.
    serve(kList,
          driverList("Ulvarn_Quarrow_Windows setup", "2.1.0", "http://127.0.0.1:1/s.exe", "hash"));
    const struct {
        bool useIgnoreList;
        int offers;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useIgnoreList);
        programOffers.clear();
        fixture.server.requests.clear();
        program->checkDriverUpdate(true, c.useIgnoreList);
        ASSERT_TRUE(fixture.waitForRequests(1));
        settle();
        EXPECT_EQ(programOffers.size(), c.offers);
        // The list compares the program's version without its dots.
        EXPECT_EQ(fixture.last().queryValue("limit"), QStringLiteral("10000"));
    }
    // Only the case without the ignore list emitted an offer, so first() holds that offer's
    // arguments.
    EXPECT_EQ(programOffers.first(), (QList<QVariant>{"2.1.0", false, "2.1.0", ""}));
    EXPECT_EQ(program->downloadUrl(), QStringLiteral("http://127.0.0.1:1/s.exe"));
    EXPECT_EQ(program->version(), QStringLiteral("2.1.0"));
}

TEST_F(DriverList, NothingNewerShowsTheUpToDateNoticeUnlessSilent) {
    // 1.9.0 is older than the 2.0.0 set in SetUp. Nothing is offered, and only a non-silent check
    // shows the notice.
    serve(kList, driverList("Ulvarn_Quarrow_Windows setup", "1.9.0", "u", "h"));
    const QString notice = QStringLiteral("当前版本已经是最新的，不需要更新");
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        testsupport::ToastRecorder::instance().clear();
        fixture.server.requests.clear();
        program->checkDriverUpdate(silent, false);
        ASSERT_TRUE(fixture.waitForRequests(1));
        settle();
        EXPECT_EQ(testsupport::ToastRecorder::instance().count(1, notice, 2000), silent ? 0 : 1);
        EXPECT_TRUE(programOffers.isEmpty());
    }
}

TEST_F(DriverList, TheListsHashIsTheInstallersExpectedMd5) {
    serve("/files/setup.exe", kInstaller);
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
                         "/Tavrel-win-2.2.0.exe";
    const struct {
        const char* name;
        QString hash;
        bool reported;
    } cases[] = {{"matching", md5Of(kInstaller).toUpper(), true},
                 {"not matching", md5Of("other"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        installers.clear();
        serve(kList, driverList("Ulvarn_Quarrow_Windows setup", "2.2.0",
                                fixture.server.url("/files/setup.exe"), c.hash));
        const int before = programOffers.size();
        program->checkDriverUpdate(true, false);
        // The offer spy is not cleared between cases, so the test waits for one offer more than
        // the count taken before the check.
        ASSERT_TRUE(testsupport::waitUntil([&] { return programOffers.size() > before; }));
        program->downloadUpdate();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !program->isDownloading(); }));
        settle();
        EXPECT_EQ(installers.size(), c.reported ? 1 : 0);
        EXPECT_EQ(QFile::exists(path), c.reported);
    }
}

TEST_F(DriverList, AFirmwareOfferFillsTheMembersAndPromptsUnlessIgnoredAndNotForced) {
    const QString hash = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
    serve(kList, driverList("Ulvarn_Quarrow_Drobel_AI_Mouse fw", "1.2.0",
                            "http://127.0.0.1:1/fw.bin", hash));
    const struct {
        bool ignore;
        bool force;
        int prompts;
    } cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ignore " << c.ignore << ", force " << c.force);
        Configurations::get()->appConfig.setIgnoreFirmwareUpgrade(c.ignore);
        RunEnv::foundFirmware = false;
        window.clear();
        firmwareOffers.clear();
        // The offer members are checked in every case, including the ignored one, where no prompt
        // is emitted.
        firmware.checkDriverUpdate(21, QStringLiteral("110"), c.force);
        // A mark handed to the main window shows the check has finished, whether or not a prompt
        // followed.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !marks().isEmpty(); }));
        EXPECT_TRUE(RunEnv::foundFirmware);
        EXPECT_EQ(firmwareOffers.size(), c.prompts);
        EXPECT_EQ(firmware.version(), QStringLiteral("1.2.0"));
        EXPECT_EQ(firmware.downloadUrl(), QStringLiteral("http://127.0.0.1:1/fw.bin"));
        EXPECT_TRUE(firmware.title().isEmpty());
        EXPECT_EQ(firmware.model(), 21);
        EXPECT_EQ(firmware.expectedMd5(), hash);
    }
    EXPECT_EQ(firmwareOffers.first(), (QList<QVariant>{"1.2.0", "", ""}));
}

TEST_F(DriverList, NoNewerFirmwareOnlyLogs) {
    // 1.0.0 is not newer, so the check ends in one logged failure line and sets no flag, mark or
    // offer.
    serve(kList, driverList("Ulvarn_Quarrow_Drobel_AI_Mouse fw", "1.0.0", "u", "h"));
    firmware.checkDriverUpdate(21, QStringLiteral("110"), true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("获取固件版本失败 - ").isEmpty(); }));
    EXPECT_EQ(log("获取固件版本失败 - ").filter("无新版本").size(), 1);
    EXPECT_FALSE(RunEnv::foundFirmware);
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_TRUE(firmwareOffers.isEmpty());
}

} // namespace
