/*
 * Tests the list pulls of CloudConfigHelper against the scripted backend: proxy list, recommended
 * tabs, engine list, engine languages and language setting. Checks cover what lands in the shared
 * AppConfig, the files under config and the captured log. CloudListsTest clears the stored proxy
 * values and the default proxy endpoint and fixes SpeedTestHelper's engine lookup before each
 * test. It restores language and edition afterwards, because the configuration singleton outlives
 * a single test. Several pulls are guarded by a checksum, so the tests call twice and expect a
 * "need not update" log line with an unchanged file.
 */
#include "CloudConfigFixture.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "util/PluginLoader.h"
#include "util/SpeedTestHelper.h"

#include "ProxyTestInterface.h"

#include <QCryptographicHash>

namespace cloudtest {
namespace {

// Endpoint paths matched by the fixture's handler.
const QByteArray kServers = "/api/api-product/clientSetting/serveList";
const QByteArray kTabs = "/api/api-product/tabManagement/tabList";
const QByteArray kEngines = "/api/api-product/aiSetting/engines";
const QByteArray kEngineLanguages = "/api/api-product/engineLanguage/jsonAndMd5";
const QByteArray kLanguageSetting = "/api/api-product/languageSetting/jsonForDeskTop";

// Process-wide configuration: values set in one test persist into the next unless SetUp and
// TearDown reset them.
AppConfig& config() {
    return Configurations::get()->appConfig;
}

// Hex MD5 of the raw reply bytes; stored checksums are compared against the whole envelope body,
// not just "datas".
QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString configFile(const char* name) {
    return dataRoot() + QStringLiteral("/config/") + QLatin1String(name);
}

class CloudListsTest : public CloudConfigTest {
protected:
    // Stored list, names and server are emptied so each test starts without a previous proxy list.
    void SetUp() override {
        CloudConfigTest::SetUp();
        config().setProxyList(QString());
        config().setProxyNameList(QString());
        config().proxyServer.clear();
        // An empty default endpoint sends a transport failure down the "not configured" path.
        config().setValue(QLatin1String(ServiceSettings::DefaultProxyEndpointKey), QString());
        // Every test gets the same fixed engine record from SpeedTestHelper.
        SpeedTestHelper::setEngineLookup([] {
            return std::optional(SpeedTestHelper::EngineRecord{"e", 0, "id", "k", "s", "wss://x"});
        });
    }
    // Language is cleared and edition set back to "main" because the tabs and language-setting
    // tests change both.
    void TearDown() override {
        config().language.clear();
        config().edition = QStringLiteral("main");
        CloudConfigTest::TearDown();
    }

    struct ProxyReports {
        QList<QPair<int, QString>> list;
        ProxyListCallback callback() {
            return [this](int ok, QString message) { list.append({ok, message}); };
        }
    };
    /// Asks for the proxy list and waits for its report.
    QPair<int, QString> askProxies() {
        ProxyReports reports;
        CloudConfigHelper::requestProxyList(reports.callback());
        EXPECT_TRUE(testsupport::waitUntil([&] { return !reports.list.isEmpty(); }));
        return reports.list.value(0, {-1, QString()});
    }
    // Reads the stored setting key directly, so it shows what was persisted rather than an
    // in-memory copy.
    static QString storedNames() {
        return config().value(QStringLiteral("/Setting/ProxyNameList")).toString();
    }
    // Each pair becomes an entry with "ip" and "address". ips form ProxyList and addresses form
    // ProxyNameList, e.g. a:1/A and b:2/B give "a:1;b:2" and "A;B".
    static QByteArray proxies(const QList<QPair<QString, QString>>& entries) {
        QJsonArray list;
        for (const auto& entry : entries)
            list.append(QJsonObject{{"ip", entry.first}, {"address", entry.second}});
        return envelope(list);
    }
    // Counts requests to the path whose query holds the given name and value.
    int fetchesWith(const QByteArray& path, const QString& name, const QString& value) const {
        int count = 0;
        for (const RecordedRequest& request : fixture.server.requests)
            count += request.path() == path && request.queryValue(name) == value ? 1 : 0;
        return count;
    }
};

TEST_F(CloudListsTest, ProxyNamesAreWrittenOnlyWithAChangedAddressList) {
    // A proxy pull needs a current device whose product has useProxy set.
    makeCurrentDevice().useProxy = true;
    serve(kServers, proxies({{"a:1", "A"}, {"b:2", "B"}}));
    // On a new list the ips are joined with ";", the first becomes proxyServer, and the proxy
    // tester gets the new list.
    EXPECT_EQ(askProxies(), qMakePair(1, QStringLiteral("获取代理列表成功")));
    EXPECT_EQ(config().value(QStringLiteral("/Setting/ProxyList")).toString(),
              QStringLiteral("a:1;b:2"));
    EXPECT_EQ(storedNames(), QStringLiteral("A;B"));
    EXPECT_EQ(config().proxyServer, QStringLiteral("a:1"));
    EXPECT_EQ(PluginLoader::proxyTester()->property("proxyList").toString(),
              QStringLiteral("a:1;b:2"))
        << "the speed test runs on the new list";

    // The same addresses with new names leave the names and the hand-set server alone, so the
    // change check looks at addresses only.
    config().proxyServer = QStringLiteral("keep:9");
    serve(kServers, proxies({{"a:1", "C"}, {"b:2", "D"}}));
    EXPECT_EQ(askProxies().first, 1);
    EXPECT_EQ(storedNames(), QStringLiteral("A;B"));
    EXPECT_EQ(config().proxyServer, QStringLiteral("keep:9"));

    // A failure envelope, or a reply without entries, changes nothing and reports nothing.
    for (const QByteArray& body :
         {json({{"resp_code", "1"}, {"resp_msg", "no"}}), envelope(QJsonArray{})}) {
        ProxyReports reports;
        const int before = fixture.server.requests.size();
        serve(kServers, body);
        CloudConfigHelper::requestProxyList(reports.callback());
        // Waiting for the request first makes sure the pull was actually answered before the
        // silent callback is checked.
        ASSERT_TRUE(fixture.waitForRequests(before + 1));
        settle(100);
        EXPECT_TRUE(reports.list.isEmpty());
        EXPECT_EQ(config().proxyList, QStringLiteral("a:1;b:2"));
    }
}

TEST_F(CloudListsTest, WithoutADeviceOrWithUseProxyOffNothingIsSent) {
    ProxyReports reports;
    // The first call has no current device and the second has useProxy off; neither reaches the
    // server.
    CloudConfigHelper::requestProxyList(reports.callback());
    makeCurrentDevice().useProxy = false;
    CloudConfigHelper::requestProxyList(reports.callback());
    settle();
    EXPECT_TRUE(fixture.server.requests.isEmpty());
    EXPECT_TRUE(reports.list.isEmpty());
}

TEST_F(CloudListsTest, ATransportFailureTakesTheConfiguredDefaultOrNone) {
    makeCurrentDevice().useProxy = true;
    serve(kServers, "down", 500);
    const auto failed = qMakePair(0, QStringLiteral("获取代理列表失败, 使用默认列表"));
    // A 500 reports 0 with the failure message. With no default endpoint it logs once and stores
    // nothing.
    EXPECT_EQ(askProxies(), failed);
    EXPECT_EQ(log(QStringLiteral("default proxy endpoint not configured")).size(), 1);
    EXPECT_TRUE(config().value(QStringLiteral("/Setting/ProxyList")).toString().isEmpty());
    EXPECT_TRUE(config().proxyServer.isEmpty());

    // Once a default endpoint is configured, a failure stores it as the single list entry, named
    // "default", and as proxyServer.
    config().setValue(QLatin1String(ServiceSettings::DefaultProxyEndpointKey),
                      QStringLiteral("proxy.local:3128"));
    EXPECT_EQ(askProxies(), failed);
    EXPECT_EQ(config().value(QStringLiteral("/Setting/ProxyList")).toString(),
              QStringLiteral("proxy.local:3128"));
    EXPECT_EQ(storedNames(), QStringLiteral("default"));
    EXPECT_EQ(config().proxyServer, QStringLiteral("proxy.local:3128"));
}

TEST_F(CloudListsTest, RecommendedTabsAreFilteredByTheUiTexts) {
    const QString texts = dataRoot() + QStringLiteral("/lang/");
    // The UI texts loaded for "en" decide which tabs survive the filter.
    writeFile(texts + QStringLiteral("en.json"), R"({"search":"S","_H5":"odd","plain":"P"})");
    LangHelper::loadLangJson(texts, QStringLiteral("en"));
    QJsonArray tabs;
    for (const char* code : {"search_H5", "translate_H5", "plain", "_H5", "plain_h5", "other"})
        tabs.append(QJsonObject{{"tabCode", code}, {"tabName", QString("n-") + code}});
    serve(kTabs, envelope(tabs));

    struct LanguageCase {
        const char* language;
        QStringList kept;
    };
    // The en and zh_TW cases keep codes found among the text keys whole or with "_H5" removed;
    // "plain_h5" keeps its lowercase suffix and is dropped. The zh case keeps every tab.
    const LanguageCase cases[] = {
        {"en", {"search_H5", "plain", "_H5"}},
        {"zh", {"search_H5", "translate_H5", "plain", "_H5", "plain_h5", "other"}},
        {"zh_TW", {"search_H5", "plain", "_H5"}},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.language);
        config().language = QLatin1String(c.language);
        QList<QJsonObject> lists;
        CloudConfigHelper::requestRecommandations(QStringLiteral("tok"),
                                                  [&lists](QJsonObject list) { lists << list; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lists.isEmpty(); }));
        QStringList kept;
        for (const QJsonValue& tab : lists[0].value("datas").toArray())
            kept << tab.toObject().value("tabCode").toString();
        EXPECT_EQ(kept, c.kept);
        // The list handed to the callback is also written to recommendations.json.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return readObject(configFile("recommendations.json")) == lists[0]; }));
    }
    // The last request carries type tab, the given token and onlyMd5 false, in that order.
    EXPECT_EQ(fixture.last().queryItems(),
              (QList<QPair<QString, QString>>{
                  {"type", "tab"}, {"deviceToken", "tok"}, {"onlyMd5", "false"}}));
}

TEST_F(CloudListsTest, AFailedTabPullKeepsTheFileAndSkipsTheCallback) {
    writeFile(configFile("recommendations.json"), R"({"datas":[{"tabCode":"x"}]})");
    makeCurrentDevice();
    // An empty token argument falls back to the current device's token, as the query check below
    // shows.
    device->setToken(QStringLiteral("DEVTOKEN-98765"));
    // A non-zero resp_code logs resp_msg, skips the callback and leaves the existing file as it
    // was.
    serve(kTabs, json({{"resp_code", "7"}, {"resp_msg", "denied"}}));
    bool called = false;
    CloudConfigHelper::requestRecommandations(QString(), [&called](QJsonObject) { called = true; });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("requestRecommendations failed:")).isEmpty(); }));
    EXPECT_TRUE(log(QStringLiteral("requestRecommendations failed:"))[0].contains("denied"));
    EXPECT_FALSE(called);
    EXPECT_EQ(readFile(configFile("recommendations.json")),
              QByteArray(R"({"datas":[{"tabCode":"x"}]})"));
    EXPECT_EQ(fixture.last().queryValue("deviceToken"), QStringLiteral("DEVTOKEN-98765"));

    serve(kTabs, "down", 500);
    CloudConfigHelper::requestRecommandations(QString(), [&called](QJsonObject) { called = true; });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("requestRecommendations error:")).isEmpty(); }));
    EXPECT_FALSE(called);
    // The device token must appear in no captured log line, including the transport-error one.
    EXPECT_TRUE(log(QStringLiteral("DEVTOKEN-98765")).isEmpty()) << "the token is masked in logs";
}

TEST_F(CloudListsTest, TheEngineListIsStoredEncipheredAndOnlyWhenItChanged) {
    const QJsonArray engines{QJsonObject{{"name", "Asr"},
                                         {"appId", "app1"},
                                         {"hostUrl", "https://h1,https://h2"},
                                         {"wssUrl", "wss://w1"},
                                         {"appKey", "KEY-1"},
                                         {"apiSecret", "TOPSECRET-1"},
                                         {"engines", "XF_ASR"},
                                         {"category", "ASR"}},
                             QJsonObject{{"name", "Bare"}, {"hostUrl", ""}, {"wssUrl", ""}}};
    const QByteArray body = envelope(engines);
    serve(kEngines, body);
    CloudConfigHelper::requestEngineList(0x4d8, 0xf, 3, QString());
    const QString path = configFile("engines.json");
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(path); }));
    const QByteArray stored = readFile(path);
    // Neither key name nor secret text is readable in the file, so the whole content is stored
    // enciphered.
    EXPECT_FALSE(stored.contains("apiSecret"));
    EXPECT_FALSE(stored.contains("appSecret"));
    EXPECT_FALSE(stored.contains("TOPSECRET"));
    const QJsonObject plain =
        QJsonDocument::fromJson(AppHelper::decryptString(QString::fromUtf8(stored)).toUtf8())
            .object();
    // After AppHelper::decryptString, md5 is that of the raw reply body. Each entry is remapped:
    // name to desc, hostUrl split on commas with wssUrl appended into url, apiSecret to appSecret,
    // and engines to type.
    EXPECT_EQ(plain.value("md5").toString(), md5Of(body));
    const QJsonArray datas = plain.value("datas").toArray();
    ASSERT_EQ(datas.size(), 2);
    EXPECT_EQ(datas[0].toObject(),
              (QJsonObject{{"desc", "Asr"},
                           {"appId", "app1"},
                           {"url", QJsonArray{"https://h1", "https://h2", "wss://w1"}},
                           {"appKey", "KEY-1"},
                           {"appSecret", "TOPSECRET-1"},
                           {"type", "XF_ASR"},
                           {"category", "ASR"}}));
    // An empty hostUrl still yields one empty item, followed by the empty wssUrl.
    EXPECT_EQ(datas[1].toObject().value("url").toArray(), (QJsonArray{"", ""}));
    EXPECT_TRUE(log(QStringLiteral("TOPSECRET-1")).isEmpty());
    EXPECT_EQ(fixture.last().queryValue("vid"), QStringLiteral("0x04d8"));

    // The same body gives the same md5, so the file is not rewritten; the uuid still travels as a
    // query value.
    CloudConfigHelper::requestEngineList(0, 0, 3, QStringLiteral("uuid-9"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("engine list need not update")).isEmpty(); }));
    EXPECT_EQ(readFile(path), stored);
    EXPECT_EQ(fixture.last().queryValue("uuid"), QStringLiteral("uuid-9"));

    // An empty engine list is logged and skipped, keeping the stored file.
    serve(kEngines, envelope(QJsonArray{}));
    CloudConfigHelper::requestEngineList(1, 2, 3, QString());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("engine list is empty. need not update!")).isEmpty(); }));
    EXPECT_EQ(readFile(path), stored);
}

TEST_F(CloudListsTest, EngineLanguagesFetchTheFullListOnlyForANewChecksum) {
    // md5Only=true returns just the checksum; any other value returns checksum and list.
    replies.insert(kEngineLanguages, [](const RecordedRequest& request) {
        const bool md5Only = request.queryValue("md5Only") == QLatin1String("true");
        return ScriptedReply::text(
            md5Only ? envelope(QJsonObject{{"md5", "L1"}})
                    : envelope(QJsonObject{{"md5", "L1"}, {"list", QJsonArray{"zh"}}}));
    });
    CloudConfigHelper::requestEngineLanguages();
    const QString path = configFile("languages.json");
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(path); }));
    // The first call fetches the checksum, finds it new, then fetches the full list: one request
    // of each kind.
    EXPECT_EQ(readObject(path), (QJsonObject{{"md5", "L1"}, {"list", QJsonArray{"zh"}}}));
    EXPECT_EQ(fetchesWith(kEngineLanguages, "md5Only", "true"), 1);
    EXPECT_EQ(fetchesWith(kEngineLanguages, "md5Only", "false"), 1);

    // Checksum L1 is now stored, so only the md5 request is sent.
    CloudConfigHelper::requestEngineLanguages();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("engine language list need not update")).isEmpty(); }));
    EXPECT_EQ(fetchesWith(kEngineLanguages, "md5Only", "true"), 2);
    EXPECT_EQ(fetchesWith(kEngineLanguages, "md5Only", "false"), 1);

    QFile::remove(path);
    // The full request is sent without the checksum step, even though the stored file was deleted.
    CloudConfigHelper::requestEngineLanguagesFull();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(path); }));
    EXPECT_EQ(fetchesWith(kEngineLanguages, "md5Only", "true"), 2);
    EXPECT_EQ(fetchesWith(kEngineLanguages, "md5Only", "false"), 2);
}

TEST_F(CloudListsTest, LanguageSettingWritesTheEditionFileThenItsChecksum) {
    // Other checksums in md5.json are kept when LanguageSetting is added.
    writeFile(configFile("md5.json"), R"({"Other":"keep"})");
    config().edition = QStringLiteral("main");
    const QByteArray body = envelope(QJsonArray{
        QJsonObject{
            {"language", "zh"}, {"type", "ASR"}, {"area1", "XF"}, {"area2", "MS"}, {"x", 1}},
        QJsonObject{{"language", "en"}}});
    serve(kLanguageSetting, body);
    CloudConfigHelper::requestLanguageSetting(1, 2, 3, QString());
    const QString mainFile = configFile("language/main.json");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return readObject(configFile("md5.json")).contains("LanguageSetting"); }));
    // Each entry is cut to language, type, area1 and area2, with missing ones written as "". The
    // edition "main" names the file.
    EXPECT_EQ(
        QJsonDocument::fromJson(readFile(mainFile)).array(),
        (QJsonArray{
            QJsonObject{{"language", "zh"}, {"type", "ASR"}, {"area1", "XF"}, {"area2", "MS"}},
            QJsonObject{{"language", "en"}, {"type", ""}, {"area1", ""}, {"area2", ""}}}));
    EXPECT_EQ(readObject(configFile("md5.json")),
              (QJsonObject{{"Other", "keep"}, {"LanguageSetting", md5Of(body)}}));

    // A repeated body matches the stored checksum and is skipped.
    CloudConfigHelper::requestLanguageSetting(1, 2, 3, QString());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("Language Setting need not update")).isEmpty(); }));

    // The current product's edition names the file, kept to one name inside the folder.
    makeCurrentDevice().edition = QStringLiteral("../../pro");
    const QByteArray second = envelope(QJsonArray{QJsonObject{{"language", "de"}}});
    serve(kLanguageSetting, second);
    CloudConfigHelper::requestLanguageSetting(0, 0, 3, QStringLiteral("u"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return readObject(configFile("md5.json")).value("LanguageSetting") == md5Of(second);
    }));
    EXPECT_TRUE(QFileInfo::exists(configFile("language/.._.._pro.json")));
    EXPECT_FALSE(QFileInfo::exists(dataRoot() + QStringLiteral("/pro.json")));
}

TEST_F(CloudListsTest, AFailedEditionFileWriteStoresNoChecksum) {
    writeFile(configFile("md5.json"), R"({"Other":"keep"})");
    // A folder in place of main.json makes the edition file write fail.
    blockWithFolder(configFile("language/main.json"));
    serve(kLanguageSetting, envelope(QJsonArray{QJsonObject{{"language", "zh"}}}));
    CloudConfigHelper::requestLanguageSetting(1, 2, 3, QString());
    ASSERT_TRUE(fixture.waitForRequests(1));
    // The success log shows the reply was handled before md5.json is checked, so the unchanged
    // checksum file proves no checksum was stored.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("requestLanguageSetting success:")).isEmpty(); }));
    EXPECT_EQ(readFile(configFile("md5.json")), QByteArray(R"({"Other":"keep"})"));
}

} // namespace
} // namespace cloudtest
