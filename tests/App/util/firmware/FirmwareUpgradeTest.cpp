/*
 * Tests the firmware update helper against a compare-version endpoint and against image downloads
 * from the local server. The reply builder adds resp_code only when a code is given, so a reply
 * without a code can be tested. The fixture's offer serves an offer for a chosen model, runs a
 * forced check and waits for its mark, which leaves the helper ready for downloadFirmware. Held
 * replies send their first part and wait for sendNextPart, keeping a download open. Spies record
 * offers, finished downloads and message tips.
 */
#include "FirmwareFixture.h"

#include "util/FirmwareUpgradeHelper.h"

#include <QNetworkReply>
#include <QTimer>

namespace {

using namespace firmwaretest;

const QByteArray kCompare = "/api/api-product/firmwareManagement/compareVersion";
// 4096 bytes in all. Tests compare the downloaded file with these bytes as a whole, and the
// completion signal with their size.
const QByteArray kImage = QByteArray(4000, 'f') + QByteArray(96, 'w');

QByteArray reply(const QJsonValue& code, const QJsonValue& datas) {
    QJsonObject object{{"resp_msg", "ok"}, {"datas", datas}};
    // Passing QJsonValue::Undefined as the code leaves resp_code out of the object entirely.
    if (!code.isUndefined())
        object.insert("resp_code", code);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

class Firmware : public FirmwareTest {
protected:
    /// An offer for the model's image at the path, taken in by a check.
    void offer(int model, const QString& version, const QByteArray& path, const QString& md5) {
        serve(kCompare,
              reply("0", QJsonObject{{"url", fixture.server.url(QString::fromLatin1(path))},
                                     {"version", version},
                                     {"title", "fw"},
                                     {"md5", md5}}));
        const int before = marks().size();
        // The check uses firmware version 5 with force set, so the offer is taken even when
        // ignoring is switched on.
        helper.checkUpdate_main(model, 5, true);
        // The mark count is compared with the count taken before, so offer can be called more than
        // once in one test.
        ASSERT_TRUE(testsupport::waitUntil([&] { return marks().size() > before; }));
    }
    static ScriptedReply held(const QList<QByteArray>& parts) {
        ScriptedReply r;
        r.parts = parts;
        r.holdParts = true;
        return r;
    }

    FirmwareUpgradeHelper helper;
    QSignalSpy offers{&helper, &FirmwareUpgradeHelper::newVersion};
    QSignalSpy completes{&helper, &FirmwareUpgradeHelper::downloadComplete};
    QSignalSpy tips{&helper, &FirmwareUpgradeHelper::messageTip};
};

TEST_F(Firmware, AnOfferSetsTheFlagAndTheMarkAndPromptsUnlessIgnoredAndNotForced) {
    serve(kCompare, reply("0", QJsonObject{{"url", "http://127.0.0.1:1/fw.bin"},
                                           {"version", "1.0.5"},
                                           {"title", "New"},
                                           {"md5", "abc"}}));
    const struct {
        bool ignore;
        bool force;
        int prompts;
    } cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 1}, {false, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ignore " << c.ignore << ", force " << c.force);
        Configurations::get()->appConfig.setIgnoreFirmwareUpgrade(c.ignore);
        RunEnv::foundFirmware = false;
        window.clear();
        offers.clear();
        helper.checkUpdate_main(12, 5, c.force);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !marks().isEmpty(); }));
        // A single mark of 1 is expected in every case, whether or not a prompt was emitted.
        EXPECT_EQ(marks(), QList<int>{1});
        EXPECT_TRUE(RunEnv::foundFirmware);
        ASSERT_EQ(offers.size(), c.prompts);
        if (c.prompts) {
            EXPECT_EQ(offers.first(), (QList<QVariant>{"1.0.5", "New", ""}));
        }
        EXPECT_EQ(helper.downloadUrl(), QStringLiteral("http://127.0.0.1:1/fw.bin"));
        EXPECT_EQ(helper.model(), 12);
        EXPECT_EQ(helper.expectedMd5(), QStringLiteral("abc"));
        EXPECT_EQ(helper.firmwareVersion(), 5);
        // The query of the last request carries the model and firmware version exactly as they
        // were passed to the check.
        const RecordedRequest& request = fixture.last();
        EXPECT_EQ(request.queryValue("model"), QStringLiteral("12"));
        EXPECT_EQ(request.queryValue("firmwareVersion"), QStringLiteral("5"));
    }
}

TEST_F(Firmware, OnlyTheCodesZeroCountAndATextOnlyLogs) {
    const QJsonObject offerObject{{"url", "http://127.0.0.1:1/fw.bin"}, {"version", "2.0.0"}};
    const struct {
        const char* name;
        QByteArray body;
        bool found;
    } cases[] = {
        {"text \"0\"", reply("0", offerObject), true},
        {"number 0", reply(0, offerObject), true},
        {"text \"1\"", reply("1", offerObject), false},
        {"number 1", reply(1, offerObject), false},
        {"no code", reply(QJsonValue::Undefined, offerObject), false},
        {"not JSON", "<html>busy</html>", false},
        {"datas as text", reply("0", "已是最新固件"), false},
    };
    // version grows by one each case, so the firmwareVersion check shows the helper took the value
    // from this call.
    int version = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        RunEnv::foundFirmware = false;
        window.clear();
        offers.clear();
        serve(kCompare, c.body);
        helper.checkUpdate_main(7, ++version, false);
        // The test waits for the response log line, then settles briefly so any signal emitted
        // after it is still counted.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !log("[CheckFirmware] response").isEmpty(); }));
        settle(50);
        EXPECT_EQ(helper.firmwareVersion(), version);
        EXPECT_EQ(bool(RunEnv::foundFirmware), c.found);
        EXPECT_EQ(marks().size(), c.found ? 1 : 0);
        EXPECT_EQ(offers.size(), c.found ? 1 : 0);
    }
    // Across all seven cases, exactly one info line must be logged.
    EXPECT_EQ(log("[CheckFirmware] info: ").size(), 1);
}

TEST_F(Firmware, ABackendFailureIsLoggedOnly) {
    replies.insert(kCompare, [](const RecordedRequest&) { return ScriptedReply::text("no", 500); });
    helper.checkUpdate_main(7, 1, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("获取固件版本失败 - ").isEmpty(); }));
    EXPECT_FALSE(RunEnv::foundFirmware);
    EXPECT_TRUE(offers.isEmpty());
}

TEST_F(Firmware, TheImageIsNamedAfterModelVersionAndSuffixAndCheckedAgainstItsMd5) {
    serve("/fw/image.bin", kImage);
    const struct {
        const char* name;
        QString md5;
        bool passes;
    } cases[] = {{"upper case", md5Of(kImage).toUpper(), true},
                 {"empty", QString(), true},
                 {"wrong", md5Of("another image"), false}};
    // The file is named from the model, the word firmware and the version, with the .bin suffix of
    // the image path.
    const QString path = downloads() + QStringLiteral("/12-firmware-1.0.5.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completes.clear();
        tips.clear();
        offer(12, "1.0.5", "/fw/image.bin", c.md5);
        helper.downloadFirmware();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !completes.isEmpty() || !tips.isEmpty(); }));
        settle(50);
        EXPECT_EQ(helper.targetFile(), path);
        EXPECT_FALSE(helper.isDownloading());
        // The file stays on disk even when its MD5 check fails; only the emitted signals differ.
        EXPECT_EQ(readFile(path), kImage);
        if (c.passes) {
            ASSERT_EQ(completes.size(), 1);
            EXPECT_EQ(completes.first(), (QList<QVariant>{path, kImage.size()}));
            EXPECT_TRUE(tips.isEmpty());
        } else {
            EXPECT_TRUE(completes.isEmpty());
            EXPECT_EQ(tips.size(), 1);
            // A failed MD5 check is reported as one tip with code -1.
            EXPECT_EQ(tips.first().value(0).toInt(), -1);
        }
    }
}

TEST_F(Firmware, AFailedDownloadTipsItsCodeOnceAndIsNotVerified) {
    offer(12, "1.0.6", "/fw/missing.bin", QString());
    helper.downloadFirmware();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tips.isEmpty(); }));
    settle();
    ASSERT_EQ(tips.size(), 1);
    // The tip carries the network error, here the content-not-found code produced by the 404.
    EXPECT_EQ(tips.first().value(0).toInt(), int(QNetworkReply::ContentNotFoundError));
    EXPECT_TRUE(completes.isEmpty());
    EXPECT_TRUE(log("Firmware verification passed.").isEmpty());
}

TEST_F(Firmware, WithoutAnAddressNothingIsDownloaded) {
    helper.downloadFirmware();
    EXPECT_EQ(log("下载地址为空!").size(), 1);
    EXPECT_FALSE(helper.isDownloading());
}

TEST_F(Firmware, ASecondDownloadIsRefusedAndAStopDeletesTheFileSilently) {
    replies.insert("/fw/slow.bin", [](const RecordedRequest&) {
        return held({"part one", "rest"});
    });
    offer(12, "1.0.7", "/fw/slow.bin", QString());
    helper.downloadFirmware();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("progress: ").isEmpty(); }));
    helper.downloadFirmware();
    settle();
    // Only one fetch reached the server, so the second call was refused rather than restarting the
    // transfer.
    EXPECT_EQ(fetches("/fw/slow.bin"), 1);
    EXPECT_EQ(log("already downloading").size(), 1);

    // Stopping mid-transfer must delete the partial file without emitting a tip or a completion,
    // and without logging a verification failure.
    helper.stopDownload();
    settle();
    EXPECT_FALSE(helper.isDownloading());
    EXPECT_FALSE(QFile::exists(downloads() + "/12-firmware-1.0.7.bin"));
    EXPECT_TRUE(tips.isEmpty());
    EXPECT_TRUE(completes.isEmpty());
    EXPECT_TRUE(log("File ").filter("固件校验失败").isEmpty());
}

TEST_F(Firmware, ACheckForAnotherDeviceLeavesTheRunningDownloadsCheckAsItWas) {
    replies.insert("/fw/twelve.bin", [](const RecordedRequest&) {
        return held({kImage.left(100), kImage.mid(100)});
    });
    offer(12, "1.0.8", "/fw/twelve.bin", md5Of(kImage));
    helper.downloadFirmware();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log("progress: ").isEmpty(); }));

    // A second offer, for model 30, replaces the helper's current model and MD5 while model 12's
    // image is still held.
    offer(30, "3.0.0", "/fw/thirty.bin", md5Of("the other device's image"));
    EXPECT_EQ(helper.model(), 30);
    fixture.server.sendNextPart();
    // Model 12's file completes with no tip. The running download was therefore checked against
    // its own MD5, not the MD5 of model 30.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !completes.isEmpty() || !tips.isEmpty(); }));
    ASSERT_EQ(completes.size(), 1);
    EXPECT_EQ(completes.first().value(0).toString(), downloads() + "/12-firmware-1.0.8.bin");
    EXPECT_TRUE(tips.isEmpty());
}

TEST_F(Firmware, TwoOverlappingChecksBothAskAndTheLaterReplyStays) {
    // The url and version in each reply end in the requested model, so every offer shows which
    // request it answers.
    replies.insert(kCompare, [this](const RecordedRequest& request) {
        const QString model = request.queryValue("model");
        return ScriptedReply::text(reply(
            0, QJsonObject{{"url", "http://127.0.0.1:1/" + model}, {"version", "1.0." + model}}));
    });
    // The second check is started 200 ms later from the event loop, so it can overlap the first.
    QTimer::singleShot(200, &helper, [this] { helper.checkFirmware(13, 2); });
    helper.checkFirmware(12, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return offers.size() == 2; }));
    QStringList models;
    for (const RecordedRequest& request : fixture.server.requests)
        models << request.queryValue("model");
    models.sort();
    EXPECT_EQ(models, (QStringList{"12", "13"}));
    // The helper's version and model must both match the last offer emitted, whichever request
    // that answered.
    const QString last = offers.last().value(0).toString();
    EXPECT_EQ(helper.version(), last);
    EXPECT_EQ(QStringLiteral("1.0.%1").arg(helper.model()), last);
    EXPECT_EQ(log("check firmware ....... model :").size(), 2);
}

} // namespace
