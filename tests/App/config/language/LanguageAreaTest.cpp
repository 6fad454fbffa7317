#include "LanguagesFixture.h"

#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include <atomic>
#include <thread>

namespace {

using testhttp::RecordedRequest;
using testhttp::RecordingHttpServer;
using testhttp::ScriptedReply;

/// The area request answered by a scripted backend on 127.0.0.1.
class UserAreaTest : public LanguagesFixture {
protected:
    void SetUp() override {
        LanguagesFixture::SetUp();
        // LanguagesFixture installs a lookup that always fails. Clearing it here lets
        // queryUserArea send its request to the recording server.
        languages.setAddressLookup(nullptr);
        Configurations::get()->appConfig.appServer =
            QStringLiteral("127.0.0.1:%1").arg(server.port());
        Configurations::get()->appConfig.serverScheme = QStringLiteral("http");
    }
    void TearDown() override {
        Configurations::get()->appConfig.appServer.clear();
        Configurations::get()->appConfig.serverScheme.clear();
        LanguagesFixture::TearDown();
    }
    /// RunEnv::area after one query, -1 when the query never finished.
    int areaAfterQuery() {
        bool done = false;
        // The callback only raises the flag, and the caller waits on that flag.
        languages.queryUserArea([&done] { done = true; });
        return testsupport::waitUntil([&done] { return done; }, 10000) ? RunEnv::area : -1;
    }

    RecordingHttpServer server;
};

TEST_F(UserAreaTest, LocationDecidesTheArea) {
    const struct {
        const char* name;
        ScriptedReply reply;
        int area;
    } cases[] = {
        {"mainland", ScriptedReply::text(R"({"rc":"0","msg":"中国广东","data":"1.2.3.4"})"), 1},
        {"Taiwan", ScriptedReply::text(R"({"rc":"0","msg":"中国台湾","data":"1.2.3.4"})"), 2},
        {"Hong Kong", ScriptedReply::text(R"({"rc":"0","msg":"中国香港","data":"1.2.3.4"})"), 2},
        {"abroad", ScriptedReply::text(R"({"rc":"0","msg":"美国","data":"1.2.3.4"})"), 2},
        {"empty location", ScriptedReply::text(R"({"rc":"0","msg":"","data":"1.2.3.4"})"), 1},
        {"backend error", ScriptedReply::text(R"({"rc":"500","msg":"美国","data":""})"), 1},
        {"HTTP failure", ScriptedReply::text("gone", 503), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        // Resetting to 0 means a 1 or a 2 can come only from this case's query.
        RunEnv::area = 0;
        // The handler captures c by reference; it is used only while this iteration waits for its
        // query.
        server.setHandler([&c](const RecordedRequest&) { return c.reply; });
        EXPECT_EQ(areaAfterQuery(), c.area);
        // Only a backend rc other than "0" and an HTTP 503 log the failure line. Both leave area
        // 1, even though the failing backend reply names a place abroad, so msg counts only when
        // rc is "0".
        EXPECT_EQ(logged(QStringLiteral("Failed to get IP address: ")) > 0,
                  QByteArray(c.name) == "backend error" || QByteArray(c.name) == "HTTP failure");
    }
    ASSERT_FALSE(server.requests.isEmpty());
    // Every case went to the same endpoint path on the local server.
    EXPECT_EQ(server.requests.last().target, "/api/api-product/ipBlack/getClientIpAddress");
}

TEST_F(UserAreaTest, SuccessKeepsTheAddressAndLocation) {
    server.setHandler([](const RecordedRequest&) {
        return ScriptedReply::text(R"({"rc":"0","msg":"中国北京","data":"5.6.7.8"})");
    });
    EXPECT_EQ(areaAfterQuery(), 1);
    EXPECT_EQ(RunEnv::location, "中国北京");
    EXPECT_EQ(RunEnv::ip, "5.6.7.8");
}

TEST_F(UserAreaTest, ConfiguredAreaIsForcedWithoutARequest) {
    // With userArea set to 2, the area is forced and no request is sent. An EXPECT does not leave
    // the test, so the reset to 0 below still runs.
    Configurations::get()->appConfig.userArea = 2;
    EXPECT_EQ(areaAfterQuery(), 2);
    EXPECT_TRUE(server.requests.isEmpty());
    Configurations::get()->appConfig.userArea = 0;
}

TEST(LocaleCode, UnknownCodesGiveEnglish) {
    // "cht" maps to zh-TW; unknown text and empty text both give en-US.
    EXPECT_EQ(toLocaleCode(QStringLiteral("cht")), "zh-TW");
    EXPECT_EQ(toLocaleCode(QStringLiteral("xx")), "en-US");
    EXPECT_EQ(toLocaleCode(QString()), "en-US");
}

/// Silent logging: the race is the catalogue's, not the log sinks'.
class CatalogueThreadsTest : public LanguagesFixture {
protected:
    void SetUp() override {
        LanguagesFixture::SetUp();
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
    }
    void TearDown() override {
        // Logging is restored to Trace, since the level is global and the other tests count log
        // lines.
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        LanguagesFixture::TearDown();
    }
};

// Query handlers read the bindings on worker threads while the GUI thread rebuilds the
// catalogue and reloads the bindings. Run under a thread checker, it shows the locking.
TEST_F(CatalogueThreadsTest, RebuildAndReloadWhileAnotherThreadLooksUp) {
    // A single ASR binding, to the fallback record default,GOOGLE_ASR, gives the reader thread
    // something to find.
    writeEdition(QStringLiteral("main"),
                 R"([{"type":"ASR","language":"中文简体","area":"default,GOOGLE_ASR"}])");
    languages.selectDeviceEdition(QStringLiteral("main"), true);
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    // The reader keeps running the three lookups until stop is set and counts its passes in
    // lookups.
    std::thread reader([&] {
        while (!stop) {
            languages.findSetting(Engines::ASR, QStringLiteral("cmn-Hans-CN,x"));
            languages.paramsOfType(Engines::GOOGLE_ASR);
            languages.settingsBySection();
            ++lookups;
        }
    });
    // On the test's own thread, five rounds each rebuild the catalogue and then reload the
    // edition's bindings, while the reader is still looking things up.
    for (int i = 0; i < 5; ++i) {
        languages.rebuildCatalogue();
        languages.selectDeviceEdition(QStringLiteral("main"), true);
    }
    // The wait makes sure the reader finished at least one pass before it is stopped. join comes
    // before the last check, so that check runs on one thread.
    testsupport::waitUntil([&] { return lookups > 0; });
    stop = true;
    reader.join();
    // The last round reloaded the edition, so the binding can still be found by its code
    // afterwards.
    EXPECT_NE(languages.findSetting(Engines::ASR, QStringLiteral("cmn-Hans-CN")), nullptr);
}

} // namespace
