/*
 * Checks how Engines builds its registry of engine records from an enciphered engine list file,
 * and how lookups, URL access and the text forms behave. The fixture stores a made-up program key
 * and clears the captured log before every test, so files written through writeEnciphered can be
 * read back and log counts start from zero. A missing or invalid file is expected to leave exactly
 * the fifteen fallback records of kFallbackKeys, with one error line and one statistics event.
 * FallbackSettingsTest fills the /EngineFallback/ settings so those fallback records get hosts and
 * credentials, and it blanks the settings again in TearDown.
 */
#include "support/LogCapture.h"

#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "config/language/TranferEngineConfig.h"
#include "support/DataFiles.h"
#include "util/AppHelper.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

// A made-up program key of the required 24 bytes; the engine list is enciphered under it.
const char* const kTestKey = "test-key-0123456789abcde";

/// Fresh log, a test program key and a folder for engine list files.
class EnginesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key is stored before any test body runs, so AppHelper::encryptString in
        // writeEnciphered and the Engines built later in the test see the same key.
        Configurations::get()->appConfig.setValue(QStringLiteral("/Setting/ProgramKey"),
                                                  QString::fromLatin1(kTestKey));
        // Counts such as errors() and statEvents() read the shared capture, so each test starts
        // empty; tests that loop over cases clear it again for each case.
        LogCapture::instance().clear();
    }

    // Always writes the file name engines.json into the temporary folder and returns the path that
    // DataFiles reports, ready to pass to the Engines constructor.
    QString writeEnciphered(const QString& json) {
        return files.write(QStringLiteral("engines.json"), AppHelper::encryptString(json).toUtf8());
    }
    // Counts captured lines that contain the text at any level.
    static int count(const QString& text) { return LogCapture::instance().matching(text).size(); }
    /// Error lines that contain the text.
    static int errors(const QString& text) {
        // Of the matching lines, keeps only those that start with "4 ", so a warning with the same
        // text is not counted.
        return LogCapture::instance().matching(text).filter(QRegularExpression("^4 ")).size();
    }
    // A failed load or an out-of-range URL index is expected to add exactly one such line; the
    // text is matched as the code writes it.
    static int statEvents() { return count(QStringLiteral("send eror event to statistic:")); }

    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir already exists when files is built from
    // dir.path().
    testsupport::DataFiles files{dir.path()};
};

// Each key is "id,TYPE". Several ids appear with more than one type, for example c3d17e90 with
// BAIDU_TRANS and AIUI, so only the pair is unique.
const QStringList kFallbackKeys = {"48396152073816950,BAIDU_TRANS",
                                   "c3d17e90,BAIDU_TRANS",
                                   "63805528,BAIDU_OCR",
                                   "c3d17e90,AIUI",
                                   "ad17e3f0,AIUI",
                                   "93a0e46b,XF_ASR",
                                   "e20a97d3,XF_ASR",
                                   "e20a97d3,AIUI",
                                   "93a0e46b,XF_TRANS",
                                   "default,GOOGLE_ASR",
                                   "default,GOOGLE_TRANS",
                                   "v2,GOOGLE_TRANS",
                                   "v3,GOOGLE_TRANS",
                                   "default,MICROSOFT_ASR",
                                   "f0e294a7,XFLONG_ASR"};

// The list is taken by value, so sorting leaves kFallbackKeys in its written order for the other
// tests.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

TEST_F(EnginesTest, MissingFileGivesTheFifteenFallbackRecordsWithOneErrorAndOneEvent) {
    Engines engines(dir.filePath(QStringLiteral("absent.json")));
    // The registry's keys come back in sorted order, so equality with the sorted list shows there
    // are exactly the fifteen fallback records and no extras.
    EXPECT_EQ(QStringList(engines.engines().keys()), sorted(kFallbackKeys));
    EXPECT_EQ(errors(QStringLiteral("Failed to open engines JSON file:")), 1);
    EXPECT_EQ(statEvents(), 1);
}

TEST_F(EnginesTest, FallbackRecordsCarryTheirIdAsAppId) {
    Engines engines(dir.filePath(QStringLiteral("absent.json")));
    for (const QString& key : kFallbackKeys) {
        SCOPED_TRACE(key.toStdString());
        // value() gives null for an absent key. The ASSERT then ends the test before any
        // dereference and names the key through SCOPED_TRACE.
        const EngineConfig* config = engines.engines().value(key);
        ASSERT_NE(config, nullptr);
        // Row 1 alone has an application id that differs from its id.
        if (key.startsWith(QLatin1String("48396152073816950")))
            EXPECT_EQ(config->appId, QStringLiteral("31857294160538417"));
        else
            EXPECT_EQ(config->appId, key.section(QLatin1Char(','), 0, 0));
    }
}

// The first three contents are enciphered, so they get past deciphering and fail as JSON: a
// top-level array, an object that has data but no datas, and text that is not JSON. The fourth is
// written raw, so it fails before any JSON is parsed. Each case is expected to give the fifteen
// fallback records, one error that names the path, and one event.
TEST_F(EnginesTest, InvalidFilesFallBackAndNameThePath) {
    const struct {
        const char* name;
        QByteArray content;
        bool encipher;
    } cases[] = {
        {"array", "[{\"datas\": []}]", true},
        {"object without datas", "{\"data\": []}", true},
        {"not JSON", "datas", true},
        {"not Base64 of whole blocks", "{\"datas\": []}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this clear, the second case would count the first case's error and see two.
        LogCapture::instance().clear();
        const QString path = c.encipher ? writeEnciphered(QString::fromUtf8(c.content))
                                        : files.write(QStringLiteral("engines.json"), c.content);
        Engines engines(path);
        EXPECT_EQ(engines.engines().size(), 15);
        EXPECT_EQ(errors(path + QStringLiteral(" file is not valid.")), 1);
        EXPECT_EQ(statEvents(), 1);
    }
}

TEST_F(EnginesTest, EmptyListGivesAnEmptyRegistryWhoseLookupsWarn) {
    // An empty datas array counts as a valid list. The registry stays empty instead of falling
    // back, and a lookup returns null with one "Failed to get engine" line.
    Engines engines(writeEnciphered(QStringLiteral("{\"datas\": []}")));
    EXPECT_TRUE(engines.engines().isEmpty());
    EXPECT_EQ(engines.getEngine(Engines::ASR, QStringLiteral("default,GOOGLE_ASR")), nullptr);
    EXPECT_EQ(count(QStringLiteral("Failed to get engine: category - ")), 1);
}

// The key takes the engineId when it is set and the appId when it is empty. The first record
// becomes "app1,XF_ASR". The second has type NO_SUCH, which has no name, so it becomes "e2,". The
// string and number entries are skipped. appKey and appSecret are enciphered a second time inside
// the enciphered file and are expected to come back as plain text.
TEST_F(EnginesTest, FileRecordsKeepEveryUrlAndDecipherTheirCredentialsOnceMore) {
    const QString json = QStringLiteral(
                             R"({"datas": [
                {"engineId": "", "appId": "app1", "desc": "d", "url": ["", "x"],
                 "appKey": "%1", "appSecret": "%2", "type": "XF_ASR", "category": "ASR"},
                {"engineId": "e2", "appId": "app2", "type": "NO_SUCH", "category": "TRANS"},
                "not an object", 5
            ]})")
                             .arg(AppHelper::encryptString(QStringLiteral("made-up-key")),
                                  AppHelper::encryptString(QStringLiteral("made-up-secret")));
    Engines engines(writeEnciphered(json));
    EXPECT_EQ(QStringList(engines.engines().keys()), QStringList({"app1,XF_ASR", "e2,"}));

    const EngineConfig* first = engines.engines().value(QStringLiteral("app1,XF_ASR"));
    ASSERT_NE(first, nullptr);
    // The empty first URL is kept, so URL indexes match the file's array positions.
    EXPECT_EQ(first->urls, QVector<QString>({QString(), QStringLiteral("x")}));
    EXPECT_EQ(first->appKey, QStringLiteral("made-up-key"));
    EXPECT_EQ(first->appSecret, QStringLiteral("made-up-secret"));
    EXPECT_EQ(first->category, Engines::ASR);
    EXPECT_EQ(int(engines.engines().value(QStringLiteral("e2,"))->type), -1);
    // A valid file sends no statistics event, unlike the fallback path.
    EXPECT_EQ(statEvents(), 0);
}

// Cases traced through getEngine: for TRANS, "c3d17e90,XF_TRANS" lands on "c3d17e90,BAIDU_TRANS",
// while ASR gets null for the same text. A "transfer" section is dropped wherever it stands,
// before or after the type. A record of another category is still returned, with one "Expected
// engine category is" warning. Type names match only in their exact case, so "google_asr" finds
// nothing. An empty setting returns null without writing any log line.
TEST_F(EnginesTest, LookupRewritesTheSettingAndWarnsOnAForeignCategory) {
    Engines engines(dir.filePath(QStringLiteral("absent.json")));
    const struct {
        Engines::EngineCatetory category;
        const char* setting;
        const char* expectedKey; // null: no record
        bool categoryWarning;
    } cases[] = {
        {Engines::TRANS, "c3d17e90,XF_TRANS", "c3d17e90,BAIDU_TRANS", false},
        {Engines::ASR, "c3d17e90,XF_TRANS", nullptr, false},
        // The iFlytek machine translation, which no BAIDU_TRANS record shadows.
        {Engines::TRANS, "93a0e46b,XF_TRANS", "93a0e46b,XF_TRANS", false},
        {Engines::TRANS, "93a0e46b,XF_TRANS,transfer", "93a0e46b,XF_TRANS", false},
        {Engines::TRANS, "00000000,XF_TRANS", nullptr, false},
        {Engines::OCR, "93a0e46b,XF_TRANS", "93a0e46b,XF_TRANS", true},
        {Engines::ASR, "93a0e46b,XF_ASR,transfer", "93a0e46b,XF_ASR", false},
        {Engines::ASR, "93a0e46b,transfer,XF_ASR", "93a0e46b,XF_ASR", false},
        {Engines::ASR, "default,GOOGLE_TRANS", "default,GOOGLE_TRANS", true},
        {Engines::ASR, "default,google_asr", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Each case clears the log, so its warning counts cover that single lookup.
        LogCapture::instance().clear();
        const EngineConfig* found = engines.getEngine(c.category, QString::fromLatin1(c.setting));
        if (c.expectedKey) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->key(), QString::fromLatin1(c.expectedKey));
        } else {
            EXPECT_EQ(found, nullptr);
        }
        // Every null result is expected to log one failure line, and every hit none.
        EXPECT_EQ(count(QStringLiteral("Failed to get engine: category - ")),
                  c.expectedKey ? 0 : 1);
        EXPECT_EQ(count(QStringLiteral("Expected engine category is ")), c.categoryWarning ? 1 : 0);
    }
    LogCapture::instance().clear();
    EXPECT_EQ(engines.getEngine(Engines::ASR, QString()), nullptr);
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty());
}

/// The fallback group of the settings with made-up values of the real forms.
class FallbackSettingsTest : public EnginesTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so the program key is in place and the log is clear before
        // the settings are filled.
        EnginesTest::SetUp();
        for (const auto& kv : kValues)
            set(kv.first, kv.second);
    }
    void TearDown() override {
        // The settings are global. Blanking every value, together with the xfIatScheme that one
        // test sets, keeps later tests on the default schemes and credentials.
        for (const auto& kv : kValues)
            set(kv.first, QString());
        set("xfIatScheme", QString());
    }
    static void set(const char* name, const QString& value) {
        Configurations::get()->appConfig.setValue(
            QStringLiteral("/EngineFallback/") + QLatin1String(name), value);
    }

    // The entries named ...Host feed the URLs. Every other value is a credential that
    // NoTextFormShowsACredential expects never to appear in text or logs.
    const QList<QPair<const char*, QString>> kValues = {
        {"baiduTransHost", "trans.example.test"},
        {"xfIatHost", "iat.example.test"},
        {"xfIatMinorHost", "iat-minor.example.test"},
        {"aiuiV2Host", "aiui2.example.test"},
        {"baiduTransSalt", "5550001111"},
        {"baiduTransSecret", "MadeUpSecret20Chars0"},
        {"xfIatApiKey", "0123456789abcdef0123456789abcdef"},
        {"xfIatApiSecret", "fedcba9876543210fedcba9876543210"},
        {"googleServiceAccount", R"({"type":"service_account","private_key":"-----BEGIN"})"},
        {"microsoftSubscriptionKey", "00112233445566778899aabbccddeeff"},
        {"googleApiKey", "Made-Up-Google-Api-Key-0123456789abcdef"},
    };
};

// Each URL is the configured host with a default secure scheme (https, or wss for the iFlytek
// socket) and a fixed path. The XF_ASR record's index 1 uses the minor host.
TEST_F(FallbackSettingsTest, EndpointsComeFromTheSettingsWithSecureSchemesByDefault) {
    Engines engines(dir.filePath(QStringLiteral("absent.json")));
    const auto url = [&](const char* key, int index) {
        return engines.engines().value(QLatin1String(key))->getUrl(index);
    };
    EXPECT_EQ(url("48396152073816950,BAIDU_TRANS", 0),
              "https://trans.example.test/api/trans/vip/translate");
    EXPECT_EQ(url("e20a97d3,AIUI", 0), "https://aiui2.example.test/v2/aiui");
    EXPECT_EQ(url("93a0e46b,XF_ASR", 0), "wss://iat.example.test/v2/iat");
    EXPECT_EQ(url("93a0e46b,XF_ASR", 1), "wss://iat-minor.example.test/v2/iat");
    // Hosts that are not configured give no url at all.
    EXPECT_TRUE(engines.engines().value(QStringLiteral("f0e294a7,XFLONG_ASR"))->urls.isEmpty());

    set("xfIatScheme", QStringLiteral("ws"));
    // plain is built after xfIatScheme is set to ws, so its XF_ASR URL uses that scheme with the
    // same host and path.
    Engines plain(dir.filePath(QStringLiteral("absent.json")));
    EXPECT_EQ(plain.engines().value(QStringLiteral("93a0e46b,XF_ASR"))->getUrl(0),
              "ws://iat.example.test/v2/iat");
}

// The XF_ASR record holds two URLs, so indexes 0 and 1 are valid. For -1 and 2, getUrl is expected
// to return empty text, log one error and send one event each.
TEST_F(FallbackSettingsTest, UrlIndexOutsideTheListIsAnErrorAndAnEmptyText) {
    Engines engines(dir.filePath(QStringLiteral("absent.json")));
    const EngineConfig* seltra = engines.engines().value(QStringLiteral("93a0e46b,XF_ASR"));
    const struct {
        int index;
        bool valid;
    } cases[] = {{-1, false}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        LogCapture::instance().clear();
        EXPECT_EQ(seltra->getUrl(c.index).isEmpty(), !c.valid);
        EXPECT_EQ(errors(QStringLiteral("EngineConfig::getUrl - Invalid url!")), c.valid ? 0 : 1);
        EXPECT_EQ(statEvents(), c.valid ? 0 : 1);
    }
}

// Gathers the registry's text, both text forms of every record and all log lines, then checks that
// no non-host value occurs anywhere in them.
TEST_F(FallbackSettingsTest, NoTextFormShowsACredential) {
    Engines engines(dir.filePath(QStringLiteral("absent.json")));
    QStringList texts{engines.toString()};
    for (const EngineConfig* config : engines.engines()) {
        texts << config->toString(false) << config->toString(true);
    }
    const QString all = texts.join(QLatin1Char('\n')) + LogCapture::instance().lines().join("\n");
    for (const auto& kv : kValues) {
        if (QByteArray(kv.first).endsWith("Host"))
            continue;
        EXPECT_FALSE(all.contains(kv.second)) << kv.first;
    }
    const EngineConfig* seltra = engines.engines().value(QStringLiteral("93a0e46b,XF_ASR"));
    // In the full form each URL is followed by " , " and the list ends with ", ", which is why the
    // two URLs give "url: A , B , , appId". Credentials that are set show as ***.
    EXPECT_EQ(seltra->toString(true),
              "engine - {url: wss://iat.example.test/v2/iat , wss://iat-minor.example.test/v2/iat "
              ", , appId: 93a0e46b, appKey: ***, appSecret: ***, desc: 讯飞 WebApi Seltra}");
    // A record with no URLs or credentials prints those fields empty, not masked.
    EXPECT_EQ(engines.engines().value(QStringLiteral("c3d17e90,AIUI"))->toString(true),
              "engine - {url: , appId: c3d17e90, appKey: , appSecret: , desc: 讯飞 AIUI V1}");
    // The short form leaves out the URLs and credentials altogether.
    EXPECT_EQ(seltra->toString(false), "engine - {appId: 93a0e46b, desc: 讯飞 WebApi Seltra}");
    const TranferEngineConfig relay(QStringLiteral("r"), QStringLiteral("wss://relay.test"),
                                    QStringLiteral("r"), QStringLiteral("made-up-key"),
                                    QStringLiteral("made-up-secret"), QStringLiteral("d"),
                                    Engines::GOOGLE_ASR, Engines::ASR);
    EXPECT_TRUE(relay.isTransfer());
    // A transfer record prints only the transfer mark and its type name; its URL, key and secret
    // are left out.
    EXPECT_EQ(relay.toString(true), "engine - {transfer , type: GOOGLE_ASR}");
}

// Name lookups are case-sensitive: "xflong_asr" and empty text give -1. typeName(12) is
// ENGINE_UNKNOWN and 13 gives a null string. categoryName(4) is CATEGORY_UNKNOWN and 5 gives empty
// text.
TEST(EngineNames, ConvertThroughTheEnumerators) {
    EXPECT_EQ(Engines::typeFromName(QStringLiteral("XFLONG_ASR")), 5);
    EXPECT_EQ(Engines::typeFromName(QStringLiteral("xflong_asr")), -1);
    EXPECT_EQ(Engines::typeFromName(QString()), -1);
    EXPECT_EQ(Engines::typeName(12), "ENGINE_UNKNOWN");
    EXPECT_TRUE(Engines::typeName(13).isNull());
    EXPECT_EQ(Engines::categoryFromName(QStringLiteral("TTS")), 3);
    EXPECT_EQ(Engines::categoryName(4), "CATEGORY_UNKNOWN");
    EXPECT_TRUE(Engines::categoryName(5).isEmpty());
}

} // namespace
