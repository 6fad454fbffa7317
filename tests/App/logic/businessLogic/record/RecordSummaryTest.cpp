/*
 * Checks how a recording session gets an AI summary before the record is posted. A device of
 * category 4 fetches the AI setting from the backend, asks a chat-completions server for a
 * summary, and posts the record with that summary in `bucket`. Two local servers stand in for the
 * backend and the AI service. Their handlers read `settingReply` and `aiReply` at request time, so
 * a test can change a reply between calls. Timeouts cut by a test go back to 5000 and 20000 ms in
 * TearDown.
 */
#include "RecordFixture.h"
#include "support/HttpFixture.h"

#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "util/AppHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace recordtest;
using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::RecordingHttpServer;
using testhttp::ScriptedReply;

namespace {

const QString kAppKey = QStringLiteral("sk-live-5e1d77");
const QString kPrompt = QStringLiteral("以下是一段录音转成的文字，可能是单人讲话或是多人对话，请根"
                                       "据转成的文字，直接分别生成概要和要点。");

class RecordSummaryTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        // Turned off so the recordings made here do not also write raw files.
        Configurations::get()->appConfig.enableRawFileSave = false;
        backend = std::make_unique<HttpFixture>();
        // The AI-setting path gets the current `settingReply`. Every other backend path, including
        // the record post, gets a success envelope with id srv-4.
        backend->server.setHandler([this](const RecordedRequest& request) {
            if (request.path().endsWith("api-product/aiSetting/getUrl/v2.1"))
                return settingReply;
            return ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"srv-4"})"));
        });
        // The code is inserted into the JSON as written: "\"0\"" makes it the string "0", while
        // "0" makes it the number 0, which one test uses to show that only the string form is
        // accepted.
        settingReply = ScriptedReply::text(settingJson(QStringLiteral("\"0\"")));
        ai.setHandler([this](const RecordedRequest&) { return aiReply; });
        // Two choices; only the first one's content, S1, is used as the summary.
        aiReply = ScriptedReply::text(R"({"choices":[{"message":{"content":"S1"}},)"
                                      R"({"message":{"content":"S2"}}]})");
    }
    void TearDown() override {
        // The RecordImp goes first, while both servers still exist; then the AI timeouts are put
        // back.
        imp.reset();
        RecordImp::setAiTimeoutsMs(5000, 20000);
        backend.reset();
        RecordFixture::TearDown();
    }

    QByteArray settingJson(const QString& code, const QString& host = QString()) const {
        return QStringLiteral(R"({"resp_code":%1,"datas":{"appKey":"%2","hostUrl":"%3",)"
                              R"("version":"gpt-x"},"other":1})")
            .arg(code, kAppKey, host.isEmpty() ? aiHost() : host)
            .toUtf8();
    }
    QString aiHost() const { return QStringLiteral("http://127.0.0.1:%1").arg(ai.port()); }

    // Builds a device of the given category, attaches a fresh RecordImp to the shared context, and
    // collects every message the RecordImp reports.
    RecordImp& make(int category) {
        auto* s = new ZorvikMouseSetting;
        s->m_category = category;
        makeDevice(s);
        imp = std::make_unique<RecordImp>();
        imp->setContext(context.get());
        imp->setMessageCallback([this](const QString& m, const QString&) { messages << m; });
        return *imp;
    }
    // Records one session: the dispatcher's PCM buffer is filled between start and stop, and the
    // wait lasts until exactly one message has been reported, for up to 15 s.
    void recordAndWait() {
        imp->startHandle();
        dispatcher->pcm = QByteArray(32000, '\x01');
        imp->stopHandle();
        ASSERT_TRUE(testsupport::waitUntil([&] { return messages.size() == 1; }, 15000));
    }
    QList<RecordedRequest> backendRequests(const QByteArray& pathPart) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : backend->server.requests)
            if (r.path().contains(pathPart))
                out << r;
        return out;
    }

    std::unique_ptr<HttpFixture> backend;
    RecordingHttpServer ai;
    ScriptedReply settingReply;
    ScriptedReply aiReply;
    std::unique_ptr<RecordImp> imp;
    QStringList messages;
};

// Category 4 fetches the setting once with a GET carrying the engine and the device token, then
// sends one completion POST. That POST has a bearer key, no caching, the version as its model, and
// a system and a user message. The summary S1 is posted in `bucket` and stored on the row, and
// neither the token nor the key appears in the log.
TEST_F(RecordSummaryTest, CapableDeviceGetsTheSettingThenTheSummaryBeforeThePost) {
    make(4);
    recordAndWait();
    const auto settings = backendRequests("aiSetting");
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0].method, QByteArray("GET"));
    EXPECT_EQ(settings[0].queryValue("engines"), QStringLiteral("OPENAI_AI"));
    EXPECT_EQ(settings[0].queryValue("deviceToken"), kToken);

    ASSERT_EQ(ai.requests.size(), 1);
    const RecordedRequest& completion = ai.requests[0];
    EXPECT_EQ(completion.method, QByteArray("POST"));
    EXPECT_EQ(completion.path(), QByteArray("/v1/chat/completions"));
    EXPECT_EQ(completion.header("Authorization"), ("Bearer " + kAppKey).toUtf8());
    EXPECT_EQ(completion.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(completion.header("Cache-Control"), QByteArray("no-store"));
    const QJsonObject body = QJsonDocument::fromJson(completion.body).object();
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-x"));
    const QJsonArray messagesSent = body.value("messages").toArray();
    ASSERT_EQ(messagesSent.size(), 2);
    EXPECT_EQ(messagesSent[0].toObject(),
              (QJsonObject{{"content", "You are a helpful assistant."}, {"role", "system"}}));
    // No sentence was recognised: the prompt goes alone.
    EXPECT_EQ(messagesSent[1].toObject(), (QJsonObject{{"content", kPrompt}, {"role", "user"}}));

    const auto posts = backendRequests("editiorSaveRecord");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(posts[0].body).object().value("bucket").toString(),
              QStringLiteral("S1"));
    // Rows are keyed in seconds, so the recording time in milliseconds is divided by 1000.
    EXPECT_EQ(row(recordDayMs() / 1000).summary, QStringLiteral("S1"));
    EXPECT_EQ(imp->aiSetting().value("version").toString(), QStringLiteral("gpt-x"));

    const QString log = allLog();
    EXPECT_FALSE(log.contains(kToken));
    EXPECT_FALSE(log.contains(kAppKey));
    EXPECT_EQ(logLines("openAiUrl: ").size(), 1);
}

// Category 3 skips both the setting fetch and the completion, and its post has no `bucket` key at
// all.
TEST_F(RecordSummaryTest, CategoryThreeMakesNoAiRequest) {
    make(3);
    recordAndWait();
    EXPECT_TRUE(backendRequests("aiSetting").isEmpty());
    EXPECT_TRUE(ai.requests.isEmpty());
    const auto posts = backendRequests("editiorSaveRecord");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_FALSE(QJsonDocument::fromJson(posts[0].body).object().contains("bucket"));
}

// A setting is accepted only when its code is the string "0", the reply is valid JSON and it
// arrives within the timeout. On success the stored setting keeps just `appKey`, `hostUrl` and
// `version`, dropping the other fields. A failed fetch keeps the previous setting, and a timeout
// does not log the key.
TEST_F(RecordSummaryTest, TheSettingCountsOnlyWithTheTextCodeAndInTime) {
    make(4);
    EXPECT_TRUE(imp->getOpenAiKey(kToken));
    EXPECT_EQ(imp->aiSetting(),
              (QJsonObject{{"appKey", kAppKey}, {"hostUrl", aiHost()}, {"version", "gpt-x"}}));

    settingReply = ScriptedReply::text(settingJson(QStringLiteral("0"), "https://other.test"));
    EXPECT_FALSE(imp->getOpenAiKey(kToken));
    settingReply = ScriptedReply::text("not json");
    EXPECT_FALSE(imp->getOpenAiKey(kToken));
    // A failed fetch keeps the setting it had.
    EXPECT_EQ(imp->aiSetting().value("hostUrl").toString(), aiHost());

    RecordImp::setAiTimeoutsMs(300, 300);
    settingReply = ScriptedReply();
    settingReply.silent = true;
    EXPECT_FALSE(imp->getOpenAiKey(kToken));
    EXPECT_FALSE(allLog().contains(kAppKey));
}

// The user message is the prompt followed directly by the transcript. Replies with no choices, or
// with no `choices` key, give an empty summary without logging the URL. A timeout also gives an
// empty summary and logs the URL once.
TEST_F(RecordSummaryTest, SummaryReplies) {
    make(4);
    ASSERT_TRUE(imp->getOpenAiKey(kToken));
    EXPECT_EQ(imp->requestSummary(QStringLiteral("words")), QStringLiteral("S1"));
    EXPECT_EQ(QJsonDocument::fromJson(ai.requests.last().body)
                  .object()
                  .value("messages")
                  .toArray()[1]
                  .toObject()
                  .value("content")
                  .toString(),
              kPrompt + QStringLiteral("words"));

    testsupport::LogCapture::instance().clear();
    aiReply = ScriptedReply::text(R"({"choices":[]})");
    EXPECT_EQ(imp->requestSummary(QStringLiteral("w")), QString());
    aiReply = ScriptedReply::text(R"({"id":"x"})");
    EXPECT_EQ(imp->requestSummary(QStringLiteral("w")), QString());
    EXPECT_TRUE(logLines("url :").isEmpty());

    RecordImp::setAiTimeoutsMs(300, 300);
    aiReply = ScriptedReply();
    aiReply.silent = true;
    EXPECT_EQ(imp->requestSummary(QStringLiteral("w")), QString());
    EXPECT_EQ(logLines("url :").size(), 1);
}

TEST_F(RecordSummaryTest, ThePlainRemoteServiceIsNeverCalled) {
    make(4);
    settingReply = ScriptedReply::text(settingJson(QStringLiteral("\"0\""), "http://10.1.2.3:9"));
    ASSERT_TRUE(imp->getOpenAiKey(kToken));
    EXPECT_EQ(imp->requestSummary(QStringLiteral("w")), QString());
    EXPECT_TRUE(ai.requests.isEmpty());
    EXPECT_EQ(logLines("neither https nor loopback").size(), 1);

    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.example.test", true}, {"http://127.0.0.1:8080", true},
        {"http://localhost", true},         {"http://[::1]:80", true},
        {"http://10.1.2.3", false},         {"http://api.example.test", false},
        {"ftp://127.0.0.1", false},         {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordImp::isAllowedServiceUrl(QString::fromLatin1(c.url)), c.allowed) << c.url;
}

} // namespace
