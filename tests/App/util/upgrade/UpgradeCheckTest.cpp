/*
 * Tests UpgradeHelper's update check and download flow against the local HTTP fixture.
 * UpgradeCheck answers check requests by packageType (DesktopFull gets fullReply, any other type
 * gets upgradeReply) and serves the paths in files, giving 404 for anything else. Each test edits
 * those members before it starts a check or a download. The counting helpers read the recorded
 * requests, and settle waits a fixed time so a test can show that something did not happen. The
 * flow these tests expect: an offer from the full check ends the check, otherwise the upgrade
 * package is asked for once, downloaded into Cache and handled after PackageHandlingDelayMs.
 */
#include "UpgradeFixture.h"

#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/Handle_Operation.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using testhttp::RecordedRequest;
using testhttp::ScriptedReply;
using upgradetest::dataRoot;
using upgradetest::readFile;

// 5000 bytes in two different halves, so the two parts of the 3000-byte split differ and any loss
// or reordering changes the digest.
const QByteArray kInstaller = QByteArray(3000, 'i') + QByteArray(2000, 'j');

// Wraps datas in the resp_code and resp_msg envelope. The tests use code 0 with a url as an offer,
// and code 1 or empty datas as no offer.
QByteArray envelope(int code, const QJsonObject& datas) {
    return QJsonDocument(QJsonObject{{"resp_code", code}, {"resp_msg", "ok"}, {"datas", datas}})
        .toJson(QJsonDocument::Compact);
}

QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

/// The backend's two check replies by package type, and the files it serves.
class UpgradeCheck : public upgradetest::UpgradeTest {
protected:
    void SetUp() override {
        UpgradeTest::SetUp();
        fixture.server.setHandler([this](const RecordedRequest& request) {
            // Every path ending in mainAppId counts as a check, and its packageType query decides
            // which reply it gets.
            if (request.path().endsWith("/mainAppId")) {
                const bool full = request.queryValue("packageType") == QLatin1String("DesktopFull");
                return ScriptedReply::text(full ? fullReply : upgradeReply);
            }
            if (files.contains(request.path()))
                return files.value(request.path());
            return ScriptedReply::text("missing", 404);
        });
        // Starts each test with an empty ignore list, since the setting lives in the app config
        // and would otherwise carry over from an earlier test.
        Configurations::get()->appConfig.setValue(QStringLiteral("/UserSetting/IgnoreVersions"),
                                                  QString());
    }

    int checks(const char* type) const {
        int count = 0;
        for (const RecordedRequest& request : fixture.server.requests)
            count += request.queryValue("packageType") == QLatin1String(type) ? 1 : 0;
        return count;
    }
    int fetches(const QByteArray& path) const {
        int count = 0;
        for (const RecordedRequest& request : fixture.server.requests)
            count += request.path() == path ? 1 : 0;
        return count;
    }
    /// Lets the event loop run for a while: what did not come by then does not come.
    static void settle(int ms = 300) {
        // The predicate is never true, so waitUntil always runs the full ms; its failure result is
        // ignored on purpose.
        testsupport::waitUntil([] { return false; }, ms);
    }
    /// A full-installer offer taken in by a check, ready for downloadUpdate.
    void offerInstaller(const QByteArray& path, const QString& md5,
                        const QString& version = QStringLiteral("3.1.0")) {
        // Passes true and false to checkUpdate, which is a silent check that skips the ignore
        // list, so the offer is always taken in and no notice is shown.
        fullReply = envelope(0, {{"url", fixture.server.url(QString::fromLatin1(path))},
                                 {"version", version},
                                 {"title", "installer"},
                                 {"md5", md5}});
        // Waiting for the count to grow past its value before the check lets this run several
        // times in one test, as the case loops do.
        const int before = spies->newVersion.size();
        UpgradeHelper::instance()->checkUpdate(true, false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return spies->newVersion.size() > before; }));
    }
    static QString installerPath(const QString& version = QStringLiteral("3.1.0")) {
        // The installer is saved in the system download folder under a name that carries the
        // offered version.
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
               QStringLiteral("/Tavrel-win-%1.exe").arg(version);
    }
    // The test that uses this relies on the held parts keeping the download in progress until it
    // is stopped.
    static ScriptedReply held(const QList<QByteArray>& parts) {
        ScriptedReply reply;
        reply.parts = parts;
        reply.holdParts = true;
        return reply;
    }

    // The default replies offer nothing: the full check returns empty datas and the upgrade check
    // returns code 1.
    QByteArray fullReply = envelope(0, {});
    QByteArray upgradeReply = envelope(1, {});
    QMap<QByteArray, ScriptedReply> files;
};

// The ignore list holds 2.1.0. When the list is used the offer produces no signal, and when it is
// not used the offer produces one.
TEST_F(UpgradeCheck, TheIgnoreListHidesAnOfferOnlyWhenItIsUsed) {
    Configurations::get()->appConfig.setValue(QStringLiteral("/UserSetting/IgnoreVersions"),
                                              QStringLiteral("[2.0.9][2.1.0]"));
    fullReply = envelope(0, {{"url", "http://127.0.0.1:1/Tavrel.exe"},
                             {"version", "2.1.0"},
                             {"title", "T"},
                             {"remark", "R"}});
    const struct {
        bool useIgnoreList;
        int offers;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useIgnoreList);
        spies->newVersion.clear();
        fixture.server.requests.clear();
        UpgradeHelper::instance()->checkUpdate(true, c.useIgnoreList);
        ASSERT_TRUE(fixture.waitForRequests(1));
        settle();
        EXPECT_EQ(spies->newVersion.size(), c.offers);
        // An offer, shown or ignored, ends the check: no upgrade package is asked for.
        EXPECT_EQ(checks("DesktopUpgrade"), 0);
    }
    const QList<QVariant> offer = spies->newVersion.value(0);
    // The newVersion arguments are version, mandatory flag, title and remark; the last case left
    // one offer in the spy.
    EXPECT_EQ(offer, (QList<QVariant>{"2.1.0", false, "T", "R"}));
    EXPECT_EQ(UpgradeHelper::instance()->version(), QStringLiteral("2.1.0"));
    EXPECT_EQ(UpgradeHelper::instance()->title(), QStringLiteral("T"));
}

TEST_F(UpgradeCheck, AMandatoryOfferSaysSo) {
    fullReply = envelope(
        0,
        {{"url", "http://127.0.0.1:1/Tavrel.exe"}, {"version", "2.4.0"}, {"is_mandatory", true}});
    UpgradeHelper::instance()->checkUpdate(true, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !spies->newVersion.isEmpty(); }));
    // The second argument is the mandatory flag that comes from is_mandatory.
    EXPECT_EQ(spies->newVersion.first().value(1), QVariant(true));
}

// Every case expects exactly one full check and one upgrade check, so an empty, refused or
// non-JSON full reply still moves on to the package once. The notice is shown only when the first
// argument is false, and Handle_Operation::checkUpdate acts like a manual check.
TEST_F(UpgradeCheck, NoOfferShowsTheUpToDateNoticeUnlessSilentAndAsksForAPackageOnce) {
    const QString notice = QStringLiteral("当前版本已经是最新的，不需要更新");
    const struct {
        const char* name;
        QByteArray reply;
        std::function<void()> check;
        int notices;
    } cases[] = {
        {"silent, empty datas", envelope(0, {}),
         [] { UpgradeHelper::instance()->checkUpdate(true, true); }, 0},
        {"manual, empty datas", envelope(0, {}),
         [] { UpgradeHelper::instance()->checkUpdate(false, false); }, 1},
        {"manual, code 1", envelope(1, {{"version", "9.0.0"}}),
         [] { UpgradeHelper::instance()->checkUpdate(false, false); }, 1},
        {"manual, not JSON", "<html>", [] { UpgradeHelper::instance()->checkUpdate(false, false); },
         1},
        {"the operation query", envelope(0, {}), [] { Handle_Operation::checkUpdate(nullptr); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        fixture.server.requests.clear();
        fullReply = c.reply;
        c.check();
        // The check sends both requests before it ends, so the wait needs both of them.
        ASSERT_TRUE(fixture.waitForRequests(2));
        settle();
        EXPECT_EQ(checks("DesktopFull"), 1);
        EXPECT_EQ(checks("DesktopUpgrade"), 1);
        // Counts toasts at level 1 with this text and a 2000 ms duration.
        EXPECT_EQ(toasts(1, notice, 2000), c.notices);
        EXPECT_TRUE(spies->newVersion.isEmpty());
    }
    // No case offered anything, so no download may have started.
    EXPECT_FALSE(UpgradeHelper::instance()->isDownloading());
}

// A package offer from the upgrade check is downloaded into the Cache folder and named after its
// version. An installer that is offered and downloaded while the package's delayed handling is
// still pending must not replace the package's record.
TEST_F(UpgradeCheck, APackageIsNamedAfterItsVersionAndHandledAsItsOwnEvenWhenAnInstallerFollows) {
    const QByteArray package = "not a zip: a program package";
    files.insert("/packages/Tavrel-3.0.1.zip", ScriptedReply::text(package));
    files.insert("/files/setup.exe", ScriptedReply::text(kInstaller));
    upgradeReply = envelope(0, {{"url", fixture.server.url("/packages/Tavrel-3.0.1.zip")},
                                {"version", "3.0.1"},
                                {"md5", md5Of(package)}});
    UpgradeHelper::instance()->checkUpdate(true, true);
    const QString packagePath = dataRoot() + QStringLiteral("/Cache/Tavrel-win-3.0.1.zip");
    // The package download starts on its own as part of the check, and this log line marks its
    // end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("下载完成").isEmpty(); }));
    EXPECT_EQ(UpgradeHelper::instance()->targetFile(), packagePath);
    EXPECT_EQ(readFile(packagePath), package);

    // The user takes an installer before the package's turn has come.
    offerInstaller("/files/setup.exe", QString());
    // An empty md5 means the installer's digest is not checked.
    UpgradeHelper::instance()->downloadUpdate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !spies->downloadComplete.isEmpty(); }));
    EXPECT_EQ(UpgradeHelper::instance()->targetFile(), installerPath());

    // Package handling runs only after PackageHandlingDelayMs, so the wait allows for that delay
    // plus a margin.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !spies->newPackage.isEmpty(); },
                                       UpgradeHelper::PackageHandlingDelayMs + 3000));
    const QJsonObject record =
        QJsonDocument::fromJson(readFile(dataRoot() + "/config/upgrade_package.json")).object();
    // The record still names the package's file, version and digest, even though the target file
    // is now the installer.
    EXPECT_EQ(record.value("package_file").toString(), packagePath);
    EXPECT_EQ(record.value("version").toString(), QStringLiteral("3.0.1"));
    EXPECT_EQ(record.value("md5").toString(), md5Of(package));
    // The settle shows that no second package signal follows.
    settle();
    EXPECT_EQ(spies->newPackage.size(), 1);
    EXPECT_TRUE(spies->newVersion.size() == 1);
}

// While the held download runs, another downloadUpdate, a download call and a silent check are
// each refused with a log line: there is one fetch, no full check, three log lines and no toast. A
// manual check shows a toast. A stop removes the partial file and signals once, and a second stop
// signals nothing.
TEST_F(UpgradeCheck, ADownloadRefusesASecondAndAStopEndsItForGood) {
    files.insert("/files/slow.exe", held({"first part;", "never sent"}));
    offerInstaller("/files/slow.exe", QString());
    fixture.server.requests.clear();
    UpgradeHelper* helper = UpgradeHelper::instance();
    helper->downloadUpdate();
    // The helper writes a log line containing "total" once the download is under way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("total").isEmpty(); }));
    ASSERT_TRUE(helper->isDownloading());

    helper->downloadUpdate();
    helper->download(QStringLiteral("9.9.9"), QString());
    helper->checkUpdate(true, true);
    settle();
    // Only the first downloadUpdate reached the server; the later download call and check sent
    // nothing.
    EXPECT_EQ(fetches("/files/slow.exe"), 1);
    EXPECT_EQ(checks("DesktopFull"), 0);
    EXPECT_EQ(log("正在下载中").size(), 3);
    EXPECT_EQ(testsupport::ToastRecorder::instance().count(), 0);
    helper->checkUpdate(false, true);
    EXPECT_EQ(toasts(1, QStringLiteral("已有下载任务"), 2000), 1);

    helper->stopDownload();
    EXPECT_FALSE(helper->isDownloading());
    // Stopping deletes the partly written installer.
    EXPECT_FALSE(QFile::exists(installerPath()));
    ASSERT_EQ(spies->downloadStop.size(), 1);
    EXPECT_EQ(spies->downloadStop.first().value(0).toString(), QStringLiteral("下载已终止"));
    helper->stopDownload();
    EXPECT_EQ(spies->downloadStop.size(), 1);

    // The stopped download's own end must not touch the next one.
    helper->downloadUpdate();
    // The same held file is fetched again. After the settle it must still be running, with no
    // failure and no completion caused by the late end of the stopped reply.
    ASSERT_TRUE(helper->isDownloading());
    settle();
    EXPECT_TRUE(helper->isDownloading());
    EXPECT_TRUE(log("下载失败:").isEmpty());
    EXPECT_TRUE(spies->downloadComplete.isEmpty());
}

TEST_F(UpgradeCheck, StoppingWhileIdleDoesNothing) {
    UpgradeHelper::instance()->stopDownload();
    // Stopping while idle emits no downloadStop.
    EXPECT_TRUE(spies->downloadStop.isEmpty());
}

// An installer's digest is compared without regard to case, and an empty digest skips the check.
// On a mismatch the file is deleted, a failure is logged, downloadComplete is not emitted and the
// helper is idle again.
TEST_F(UpgradeCheck, AGivenInstallerMd5IsCheckedBeforeTheFileIsReported) {
    files.insert("/files/setup.exe", ScriptedReply::text(kInstaller));
    const struct {
        const char* name;
        QString md5;
        bool reported;
    } cases[] = {{"none given", QString(), true},
                 {"lower case", md5Of(kInstaller), true},
                 {"upper case", md5Of(kInstaller).toUpper(), true},
                 {"wrong", md5Of("other bytes"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        spies->downloadComplete.clear();
        offerInstaller("/files/setup.exe", c.md5);
        UpgradeHelper::instance()->downloadUpdate();
        // The same log line is awaited in every case, the wrong digest included, so it is written
        // before the digest decides the result.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !log("下载完成").isEmpty(); }));
        settle(100);
        EXPECT_FALSE(UpgradeHelper::instance()->isDownloading());
        EXPECT_EQ(spies->downloadComplete.size(), c.reported ? 1 : 0);
        EXPECT_EQ(QFile::exists(installerPath()), c.reported);
        EXPECT_EQ(log("下载失败:").size(), c.reported ? 0 : 1);
        if (c.reported) {
            EXPECT_EQ(spies->downloadComplete.first().value(0).toString(), installerPath());
        }
    }
}

// The installer's digest belongs to the first offer. When a later check replaces the address with
// a package, downloadUpdate fetches the package and must not check it against that earlier digest.
TEST_F(UpgradeCheck, AnInstallerDigestGoesWithTheOfferThatGaveIt) {
    const QByteArray package = "the package a later offer names";
    files.insert("/files/setup.exe", ScriptedReply::text(kInstaller));
    files.insert("/packages/Tavrel-3.0.2.zip", ScriptedReply::text(package));
    offerInstaller("/files/setup.exe", md5Of(kInstaller));

    // A later check finds no installer but a package: its address replaces the installer's.
    fullReply = envelope(0, {});
    upgradeReply = envelope(0, {{"url", fixture.server.url("/packages/Tavrel-3.0.2.zip")},
                                {"version", "3.0.2"},
                                {"md5", md5Of(package)}});
    UpgradeHelper::instance()->checkUpdate(true, true);
    // This wait covers the package download that the check starts by itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("下载完成").isEmpty(); }));
    // Clearing makes the next wait see only the line from downloadUpdate's own download.
    testsupport::LogCapture::instance().clear();

    UpgradeHelper::instance()->downloadUpdate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("下载完成").isEmpty(); }));
    settle(100);
    EXPECT_TRUE(log("MD5 mismatch").isEmpty());
    // The package's delayed handling is awaited after these checks so that it finishes inside this
    // test.
    ASSERT_EQ(spies->downloadComplete.size(), 1);
    const QString path = spies->downloadComplete.first().value(0).toString();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Tavrel-win-3.0.2.zip"));
    EXPECT_EQ(readFile(path), package);
    // The package's own handling comes later; it ends within this test.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !spies->newPackage.isEmpty(); },
                                       UpgradeHelper::PackageHandlingDelayMs + 3000));
}

// With Content-Length the progress values rise strictly and end at 1.0. Chunked framing gives no
// total, so no progress is reported, yet the file still arrives whole.
TEST_F(UpgradeCheck, ProgressIsAFractionOfAKnownTotalOnly) {
    const struct {
        const char* name;
        ScriptedReply::Framing framing;
        bool reported;
    } cases[] = {{"Content-Length", ScriptedReply::Framing::ContentLength, true},
                 {"chunked", ScriptedReply::Framing::Chunked, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply reply;
        // Two parts give the download a chance to report progress more than once.
        reply.parts = {kInstaller.left(3000), kInstaller.mid(3000)};
        reply.framing = c.framing;
        // insert replaces the previous case's reply for the same path.
        files.insert("/files/setup.exe", reply);
        spies->downloadProgress.clear();
        spies->downloadComplete.clear();
        offerInstaller("/files/setup.exe", md5Of(kInstaller));
        UpgradeHelper::instance()->downloadUpdate();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !spies->downloadComplete.isEmpty(); }));
        EXPECT_EQ(readFile(installerPath()), kInstaller);
        if (!c.reported) {
            EXPECT_TRUE(spies->downloadProgress.isEmpty());
            continue;
        }
        ASSERT_FALSE(spies->downloadProgress.isEmpty());
        double last = 0;
        for (const QList<QVariant>& step : qAsConst(spies->downloadProgress)) {
            // Each step must be strictly larger than the one before, starting above 0.
            EXPECT_GT(step.value(0).toDouble(), last);
            last = step.value(0).toDouble();
        }
        EXPECT_DOUBLE_EQ(last, 1.0);
    }
}

} // namespace
