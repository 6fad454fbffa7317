/*
 * Tests for page-language packs. LanguageWorker merges one language's texts into the languages
 * object of local.js files under assets/html and records fetched md5 values in h5_languages.json.
 * QUIHelper picks those target files from the current device and fetches lists and packs from a
 * scripted HTTP server. PageLanguages clears the html and language folders and the current device
 * around each test. PageLanguageRequests adds a server that answers list requests from `list` and
 * pack requests from `packs`, keyed by the languageCode in the request body. The last test stops
 * the shared worker for the rest of the process, so it must stay last.
 */
#include "support/HttpFixture.h"
#include "support/LogCapture.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "qui/LanguageWorker.h"
#include "qui/QUIHelper.h"
#include "support/DataFiles.h"
#include "util/AppHelper.h"

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

// The handler answers this path from `list` and treats every other path as a pack request.
const QByteArray kListPath = "/api/api-product/applicationLanguage/getLanguages";
const QByteArray kPackPath = "/api/api-product/internationalization/internationalizationJson";

QString root() {
    return AppHelper::instance()->GetAppDataPath();
}
QString html() {
    return root() + QStringLiteral("/assets/html");
}
// Holds one record per language whose pack was written; recordedCodes reads it back.
QString md5File() {
    return root() + QStringLiteral("/config/language/h5_languages.json");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
using testsupport::writeFile;
// The languages object of a local.js; empty when it does not parse.
QJsonObject languagesOf(const QString& path) {
    // The exact head also checks the layout localJsText writes. fromJson of the remainder gives an
    // empty object for anything that is not pure JSON, such as text with a trailing ";".
    const QByteArray text = readAll(path);
    const QByteArray head = "var __LOCAL__ =\n";
    if (!text.startsWith(head))
        return QJsonObject();
    return QJsonDocument::fromJson(text.mid(head.size())).object();
}
QJsonObject texts(const char* key, const char* value) {
    // The value is read as UTF-8 so Chinese literals compare equal to what the worker writes.
    return QJsonObject{{QLatin1String(key), QString::fromUtf8(value)}};
}
QByteArray pack(const QByteArray& datas) {
    // Success envelope with resp_code as the string "0", the only form the code under test
    // accepts.
    return "{\"resp_code\":\"0\",\"resp_msg\":\"ok\",\"datas\":" + datas + "}";
}
QStringList recordedCodes() {
    // Codes in file order; a missing or non-array file gives an empty list.
    QStringList codes;
    for (const QJsonValue& v : QJsonDocument::fromJson(readAll(md5File())).array())
        codes << v.toObject().value(QStringLiteral("languageCode")).toString();
    return codes;
}

/// A connected device whose product names its page folder.
struct StandInDevice {
    explicit StandInDevice(const QString& folderUrl, const QString& deviceText = QString()) {
        // The one tab has id "device" and the given URL; deviceText becomes the product name,
        // which currentLanguageTargets falls back to as a folder.
        DeviceTab tab;
        tab.tabId = QStringLiteral("device");
        tab.url = folderUrl;
        info.tabs.push_back(tab);
        info.name = deviceText;
        context.productInfo = &info;
    }
    ProductInfo info;
    DeviceContext context;
};

class PageLanguages : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting without html or language folders means no local.js or md5 file from an earlier
        // test exists.
        QDir(html()).removeRecursively();
        QDir(root() + QStringLiteral("/config/language")).removeRecursively();
        RunEnv::currentDevice = nullptr;
        LogCapture::instance().clear();
    }
    // Tests point the current device at objects on their own stack, so the pointer is cleared
    // before those objects die.
    void TearDown() override { RunEnv::currentDevice = nullptr; }
};

TEST_F(PageLanguages, MergingReplacesOneLanguageWholeAndKeepsTheOthers) {
    const QString file = html() + QStringLiteral("/common/lang/local.js");
    // Seeds a file where en has keys a and b and zh has key a.
    writeFile(file, LanguageWorker::localJsText(
                        QJsonObject{{QStringLiteral("en"),
                                     QJsonObject{{QStringLiteral("a"), QStringLiteral("old")},
                                                 {QStringLiteral("b"), QStringLiteral("gone")}}},
                                    {QStringLiteral("zh"), texts("a", "旧")}}));
    // en is replaced whole, dropping "b", while zh stays as it was; the file ends in "}\n\n" and
    // contains no CR.
    ASSERT_TRUE(LanguageWorker::writeLocalJs(QStringLiteral("en"), texts("a", "new"), {file}));
    const QJsonObject languages = languagesOf(file);
    EXPECT_EQ(languages.value(QStringLiteral("en")).toObject(), texts("a", "new"));
    EXPECT_EQ(languages.value(QStringLiteral("zh")).toObject(), texts("a", "旧"));
    EXPECT_TRUE(readAll(file).endsWith("}\n\n"));
    EXPECT_FALSE(readAll(file).contains('\r'));
}

TEST_F(PageLanguages, EachFileDecidesItsOwnRewrite) {
    const QString device = html() + QStringLiteral("/pen/lang/local.js");
    const QString common = html() + QStringLiteral("/common/lang/local.js");
    const QString other = html() + QStringLiteral("/other/lang/local.js");
    // The device file fails to parse, and so does the other file because of its trailing ";". Both
    // are rewritten holding en alone, while common merges en next to its zh.
    writeFile(device, "var __LOCAL__ ={ broken");
    writeFile(common,
              LanguageWorker::localJsText(QJsonObject{{QStringLiteral("zh"), texts("k", "中")}}));
    // A trailing ";" is not JSON: that file is written anew too.
    writeFile(other, "var __LOCAL__ ={\"zh\":{}};");
    ASSERT_TRUE(LanguageWorker::writeLocalJs(QStringLiteral("en"), texts("k", "en"),
                                             {device, common, other}));
    EXPECT_EQ(languagesOf(device), (QJsonObject{{QStringLiteral("en"), texts("k", "en")}}));
    EXPECT_EQ(languagesOf(other), (QJsonObject{{QStringLiteral("en"), texts("k", "en")}}));
    EXPECT_EQ(languagesOf(common).keys(),
              (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
    // Two parse-failure errors: one each for the broken file and the ";" file.
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("解析JSON失败."), QsLogging::ErrorLevel)
                  .size(),
              2);

    const QString noVariable = html() + QStringLiteral("/plain/lang/local.js");
    // With no __LOCAL__ variable the file is rewritten with de alone, and a separate "no valid
    // content" error is logged once.
    writeFile(noVariable, "window.x = 1");
    ASSERT_TRUE(LanguageWorker::writeLocalJs(QStringLiteral("de"), texts("k", "de"), {noVariable}));
    EXPECT_EQ(languagesOf(noVariable).keys(), QStringList{QStringLiteral("de")});
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("未找到有效的JSON内容"), QsLogging::ErrorLevel)
                  .size(),
              1);
}

TEST_F(PageLanguages, MissingFilesAreCreatedOnlyWhereTheirFolderIs) {
    const QString common = html() + QStringLiteral("/common/lang/local.js");
    // Only common's folder exists, so only that file may be created.
    QDir().mkpath(QFileInfo(common).path());
    EXPECT_TRUE(LanguageWorker::writeLocalJs(QStringLiteral("en"), texts("k", "v"), {common}));
    EXPECT_EQ(languagesOf(common).keys(), QStringList{QStringLiteral("en")});
    // A target whose folder is missing is not created, and the call returns false.
    EXPECT_FALSE(LanguageWorker::writeLocalJs(QStringLiteral("en"), texts("k", "v"),
                                              {html() + QStringLiteral("/nowhere/lang/local.js")}));
    // Empty texts make the call return false without writing.
    EXPECT_FALSE(LanguageWorker::writeLocalJs(QStringLiteral("en"), QJsonObject(), {common}))
        << "empty texts touch nothing";
}

TEST_F(PageLanguages, TargetsFollowTheDeviceTabOrTheProductFolder) {
    // penfolder exists, so rows naming it as the product folder use it; "absent" does not exist,
    // so that row falls back to "device".
    QDir().mkpath(html() + QStringLiteral("/penfolder"));
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> tabs; // tabId, url
        const char* deviceText;
        const char* folder;
    } rows[] = {
        {"device tab url",
         {{"home", "./home/index.html"}, {"device", "./pen/index.html"}},
         "",
         "pen"},
        {"empty tab id", {{"", "./blank/x.html"}, {"device", "./pen/index.html"}}, "", "blank"},
        {"first tab when none is the device's",
         {{"a", "./first"}, {"b", "./second/x"}},
         "",
         "first"},
        {"no ./ falls back to the product folder",
         {{"device", "http://x/y"}},
         "penfolder",
         "penfolder"},
        {"product folder missing", {{"device", "index.html"}}, "absent", "device"},
        {"no tabs uses the product folder", {}, "penfolder", "penfolder"},
        {"a tab folder that climbs out", {{"device", "./../../etc/x"}}, "penfolder", "device"},
        {"a product text that climbs out", {{"device", "/x"}}, "..", "device"},
    };
    for (const auto& row : rows) {
        // The constructor's own tab is cleared so that only the row's tabs count.
        StandInDevice device(QString(), QString::fromUtf8(row.deviceText));
        device.info.tabs.clear();
        for (const auto& [id, url] : row.tabs) {
            DeviceTab tab;
            tab.tabId = QLatin1String(id);
            tab.url = QLatin1String(url);
            device.info.tabs.push_back(tab);
        }
        RunEnv::currentDevice = &device.context;
        // Every result is the device folder's local.js followed by the common one.
        EXPECT_EQ(QUIHelper::currentLanguageTargets(),
                  (QStringList{html() + QLatin1Char('/') + QLatin1String(row.folder) +
                                   QStringLiteral("/lang/local.js"),
                               html() + QStringLiteral("/common/lang/local.js")}))
            << row.name;
        RunEnv::currentDevice = nullptr;
    }
    // With no current device there are no targets.
    EXPECT_TRUE(QUIHelper::currentLanguageTargets().isEmpty());
}

TEST_F(PageLanguages, AFailingPackStopsTheDrainUntilTheNextCall) {
    LanguageWorker worker;
    const QString common = html() + QStringLiteral("/common/lang/local.js");
    QDir().mkpath(QFileInfo(common).path());
    const auto job = [&](const char* code, const QByteArray& body) {
        LanguageJob j;
        j.languageCode = QLatin1String(code);
        j.languageName = QLatin1String(code);
        j.md5 = QStringLiteral("m-") + QLatin1String(code);
        j.body = QString::fromUtf8(body);
        j.targets = QStringList{html() + QStringLiteral("/device/lang/local.js"), common};
        j.dataRoot = root();
        return j;
    };
    // Queue: en succeeds, xx fails, de succeeds, fr has empty datas. The first drain writes en,
    // consumes xx, then stops with de and fr still queued, 2 jobs.
    worker.addJob(job("en", pack(R"({"g":{"k":"en"}})")));
    worker.addJob(job("xx", R"({"resp_code":"1","resp_msg":"nope"})"));
    worker.addJob(job("de", pack(R"({"g":{"k":"de"}})")));
    worker.addJob(job("fr", pack("{}")));
    QMetaObject::invokeMethod(&worker, "processQueue", Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.queuedJobs() == 2; }));
    // A fixed 100 ms pause shows the queue stays at 2 until processQueue is called again.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(worker.queuedJobs(), 2);
    EXPECT_EQ(recordedCodes(), QStringList{QStringLiteral("en")});
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("requestLanguage failed:"), QsLogging::ErrorLevel)
                  .size(),
              1);

    // The second call drains de and fr. fr's empty datas writes nothing and records no md5, so
    // only en and de are recorded.
    QMetaObject::invokeMethod(&worker, "processQueue", Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.queuedJobs() == 0; }));
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(recordedCodes(), (QStringList{QStringLiteral("en"), QStringLiteral("de")}))
        << "an empty datas records no md5";
    EXPECT_EQ(languagesOf(common).keys(),
              (QStringList{QStringLiteral("de"), QStringLiteral("en")}));
    // Only common's folder was made by the test, yet the device target exists after the drain.
    EXPECT_TRUE(QFile::exists(html() + QStringLiteral("/device/lang/local.js")));
}

TEST_F(PageLanguages, QuittingWithQueuedJobsEndsPromptly) {
    auto worker = std::make_unique<LanguageWorker>();
    QDir().mkpath(html() + QStringLiteral("/common/lang"));
    QJsonObject big;
    // 200 jobs, each carrying a 2000-key pack, keep the worker busy long enough for stop() to find
    // jobs still queued.
    for (int i = 0; i < 2000; ++i)
        big.insert(QStringLiteral("key%1").arg(i), QStringLiteral("text %1").arg(i));
    const QString body = QString::fromUtf8(pack(
        QJsonDocument(QJsonObject{{QStringLiteral("g"), big}}).toJson(QJsonDocument::Compact)));
    for (int i = 0; i < 200; ++i) {
        LanguageJob j;
        j.languageCode = QStringLiteral("l%1").arg(i);
        j.body = body;
        j.targets = QStringList{html() + QStringLiteral("/device/lang/local.js"),
                                html() + QStringLiteral("/common/lang/local.js")};
        j.dataRoot = root();
        worker->addJob(j);
    }
    QMetaObject::invokeMethod(worker.get(), "processQueue", Qt::QueuedConnection);
    testsupport::waitUntil([] { return false; }, 50);
    QElapsedTimer clock;
    clock.start();
    // stop() must return within 3 s with the thread finished and the queue empty. Fewer than 200
    // records shows that queued jobs were dropped, not drained.
    worker->stop();
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(worker->workerThread()->isFinished());
    EXPECT_EQ(worker->queuedJobs(), 0);
    EXPECT_LT(recordedCodes().size(), 200);
    worker.reset();
}

class PageLanguageRequests : public PageLanguages {
protected:
    void SetUp() override {
        PageLanguages::SetUp();
        // Unlike the app-language server, this one reads languageCode from the JSON request body.
        // Unknown codes get a resp_code "1" failure.
        fixture.server.setHandler([this](const RecordedRequest& request) {
            if (request.path() == kListPath)
                return ScriptedReply::text(list);
            const QString code = QJsonDocument::fromJson(request.body)
                                     .object()
                                     .value(QStringLiteral("languageCode"))
                                     .toString();
            return ScriptedReply::text(packs.value(code, R"({"resp_code":"1","resp_msg":"no"})"));
        });
        // common/lang exists in every request test, so the common target can always be written.
        QDir().mkpath(html() + QStringLiteral("/common/lang"));
    }
    int packRequests() const {
        int n = 0;
        for (const RecordedRequest& r : fixture.server.requests)
            n += r.path() == kPackPath ? 1 : 0;
        return n;
    }

    HttpFixture fixture;
    QByteArray list = pack(R"([{"languageCode":"zh","languageName":"中文","md5":"z1"},
                               {"languageCode":"en","languageName":"English","md5":"e1"}])");
    // The de pack is there for the single requestH5Language call; zh and en match the default
    // list.
    QMap<QString, QByteArray> packs{{QStringLiteral("zh"), pack(R"({"g":{"k":"中"}})")},
                                    {QStringLiteral("en"), pack(R"({"g":{"k":"en"}})")},
                                    {QStringLiteral("de"), pack(R"({"g":{"k":"de"}})")}};
};

TEST_F(PageLanguageRequests, JobsWaitForADeviceThenDrainInOrder) {
    // An md5 already recorded is not fetched again.
    writeFile(md5File(), R"([{"languageCode":"ja","languageName":"日本語","md5":"j1"}])");
    list = pack(R"([{"languageCode":"zh","languageName":"中文","md5":"z1"},
                    {"languageCode":"ja","languageName":"日本語","md5":"j1"},
                    {"languageCode":"../x","languageName":"x","md5":"1"},
                    {"languageCode":"en","languageName":"English","md5":"e1"}])");
    QUIHelper::requestH5Languages(0x4d8, 0xf, 12, QString());
    ASSERT_TRUE(fixture.waitForRequests(3));
    // With no current device, both fetched packs wait in the queue instead of being written.
    ASSERT_TRUE(testsupport::waitUntil([] {
        return QUIHelper::languageWorker() && QUIHelper::languageWorker()->queuedJobs() == 2;
    }));
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(packRequests(), 2);
    EXPECT_EQ(QUIHelper::languageWorker()->queuedJobs(), 2) << "no device: the jobs wait";
    EXPECT_EQ(fixture.server.requests.first().path(), kListPath);
    // The vid argument 0x4d8 is sent as the zero-padded text "0x04d8".
    EXPECT_EQ(QJsonDocument::fromJson(fixture.server.requests.first().body)
                  .object()
                  .value(QStringLiteral("vid"))
                  .toString(),
              QStringLiteral("0x04d8"));

    // Page folders come with the pages; only the "device" one is made here.
    QDir().mkpath(html() + QStringLiteral("/pen/lang"));
    StandInDevice device(QStringLiteral("./pen/index.html"));
    RunEnv::currentDevice = &device.context;
    // With a device set, de's job is queued after the two waiting ones and the whole queue drains
    // into pen/lang.
    QUIHelper::requestH5Language(0, 0, 12, QStringLiteral("de"), QStringLiteral("Deutsch"),
                                 QStringLiteral("d1"), QStringLiteral("uuid-1"));
    ASSERT_TRUE(testsupport::waitUntil([] { return recordedCodes().size() == 4; }));
    // The two waiting packs were queued in the order their replies came back, which two
    // concurrent requests don't fix; both drain before the job queued after them.
    QStringList codes = recordedCodes();
    EXPECT_EQ(codes.first(), QStringLiteral("ja"));
    EXPECT_EQ(codes.last(), QStringLiteral("de"));
    // Sorting only the middle two entries allows either reply order for zh and en.
    std::sort(codes.begin() + 1, codes.end() - 1);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("zh"),
                                  QStringLiteral("de")}));
    EXPECT_EQ(languagesOf(html() + QStringLiteral("/pen/lang/local.js")).keys(),
              (QStringList{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("zh")}));
    // The last request is de's pack, which carries the uuid passed in.
    EXPECT_EQ(QJsonDocument::fromJson(fixture.server.requests.last().body)
                  .object()
                  .value(QStringLiteral("uuid"))
                  .toString(),
              QStringLiteral("uuid-1"));
}

TEST_F(PageLanguageRequests, ADeviceChangeAfterTheRequestKeepsTheFirstDevicesFiles) {
    StandInDevice first(QStringLiteral("./first/index.html"));
    StandInDevice second(QStringLiteral("./second/index.html"));
    QDir().mkpath(html() + QStringLiteral("/first/lang"));
    QDir().mkpath(html() + QStringLiteral("/second/lang"));
    RunEnv::currentDevice = &first.context;
    // Targets are fixed when the request is made: the device switches right after, yet both packs
    // land in first/lang and common/lang, and nothing lands in second/lang.
    QUIHelper::requestH5Languages(0, 0, 7, QStringLiteral("ble-uuid"));
    RunEnv::currentDevice = &second.context;
    ASSERT_TRUE(testsupport::waitUntil([] { return recordedCodes().size() == 2; }))
        << LogCapture::instance().lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(languagesOf(html() + QStringLiteral("/first/lang/local.js")).size(), 2);
    EXPECT_FALSE(QFile::exists(html() + QStringLiteral("/second/lang/local.js")));
    EXPECT_EQ(languagesOf(html() + QStringLiteral("/common/lang/local.js")).size(), 2);
}

TEST_F(PageLanguageRequests, AFailedListReplyFetchesNothing) {
    // resp_code is the number 0, not the string "0", so the list fails and no pack is requested.
    list = R"({"resp_code":0,"resp_msg":"number"})";
    QUIHelper::requestH5Languages(1, 2, 3, QString());
    ASSERT_TRUE(testsupport::waitUntil([] {
        return !LogCapture::instance()
                    .matching(QStringLiteral("requestH5Languages failed:"))
                    .isEmpty();
    }));
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(packRequests(), 0);
}

// Last: it ends the shared worker's thread for the rest of the program.
TEST_F(PageLanguageRequests, QuitStopsTheSharedWorker) {
    // Empty targets and no current device leave this one job queued.
    QUIHelper::onH5LanguageReply(QString::fromUtf8(packs.value(QStringLiteral("zh"))),
                                 QStringLiteral("zh"), QStringLiteral("中文"), QStringLiteral("z"),
                                 QStringList());
    LanguageWorker* worker = QUIHelper::languageWorker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->queuedJobs(), 1);
    QElapsedTimer clock;
    clock.start();
    // Emits qApp's aboutToQuit through the meta-object system without ending the test's event
    // loop; the shared worker's thread must then finish within 3 s.
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(worker->workerThread()->isFinished());
}

} // namespace
