// The partner's open key: the request the service gets, the answers that add a key and the
// ones that leave the URL alone, and a service too slow to wait for. The service is a stub on
// 127.0.0.1.

#include "LogicTestSupport.h"
#include "PartnerTestSupport.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/PartnerPageHelper.h"

#include "support/LoopbackPort.h"
#include "support/RecordingHttpServer.h"

#include <memory>

using namespace devicetest;
using partnertest::Logs;

namespace {

// The serial the device reports; both the service request and the keyed URL carry it.
const QString kSerial = QStringLiteral("SN-4711");
const QString kPage = QStringLiteral("https://ai.example.test/chat");

/// Answers each request with one fixed body, or never when the body is null.
class OpenKeyStub {
public:
    // A null body makes the reply silent, so the server takes the request but never answers, which
    // builds the timeout case; the handler holds a copy of the reply and serves it to each
    // request.
    explicit OpenKeyStub(const QByteArray& body) {
        testhttp::ScriptedReply reply = testhttp::ScriptedReply::json(body);
        reply.silent = body.isNull();
        server.setHandler([reply](const testhttp::RecordedRequest&) { return reply; });
    }
    QString baseUrl() const { return server.url(QString()); }
    // The first line of the raw request (method, path with query, protocol) up to its CRLF.
    QByteArray requestLine() const { return server.received.left(server.received.indexOf("\r\n")); }

    testhttp::RecordingHttpServer server;
};

class OpenKey : public ::testing::Test {
protected:
    void SetUp() override {
        Logs::install();
        context.reset(newContext(QStringLiteral("Acme-Mouse-7-8")));
        context->device->setSerial(kSerial);
        mouse = new MouseDevice(context.get());
        context->logic = mouse;
    }
    // The timeout is static and one test lowers it, so it is put back for the tests that follow.
    void TearDown() override { PartnerPageHelper::openKeyTimeoutMSecs = 5000; }

    void configure(const OpenKeyStub& stub) {
        // Writes the edition values too, then points the open-key base URL at the stub.
        partnertest::writePartnerGroup(true, {{"OpenKeyBaseUrl", stub.baseUrl()}});
    }

    ServicesGuard guard;
    std::unique_ptr<DeviceContext> context;
    MouseDevice* mouse = nullptr;
};

TEST_F(OpenKey, AnswersOfTheService) {
    struct Row {
        const char* name;
        QByteArray body;
        QString expected;
    };
    // Only code 0 with a data object holding openkey adds the query; a nonzero code, data given as
    // a string or a non-JSON body leave the page untouched.
    const Row rows[] = {
        {"key given", R"({"code":0,"message":"ok","data":{"openkey":"OK-secret-93"}})",
         kPage + "?serialstring=" + kSerial +
             "&customer=omdu&product=plovexpro&openkey=OK-secret-93"},
        {"refused", R"({"code":1,"message":"unknown serial","data":{"openkey":"x"}})", kPage},
        {"no data object", R"({"code":0,"message":"ok","data":"OK-secret-93"})", kPage},
        {"not JSON", "<html>busy</html>", kPage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new stub per row, so the request line checked is the one this row caused.
        OpenKeyStub stub(row.body);
        configure(stub);
        Logs::clear();
        EXPECT_EQ(mouse->openPartnerPage(kPage, QStringLiteral("plovex")), row.expected);
        // The service gets the serial and fixed customer and product values whatever the answer.
        EXPECT_EQ(stub.requestLine(),
                  "GET /api/ai/v1/authOpenKey?serialstring=" + kSerial.toLatin1() +
                      "&customer=omdu&product=dovodidiv HTTP/1.1");
        EXPECT_FALSE(Logs::contains("OK-secret-93"));
    }
    // Logs are cleared per row, so this shows the tagged line is written even for the last,
    // non-JSON answer.
    EXPECT_TRUE(Logs::contains("[Plovex Openkey]"));
}

TEST_F(OpenKey, SlowServiceIsAbortedAndTheUrlKept) {
    // 200 ms against a server that never answers: the request is sent, then given up, and the page
    // comes back unchanged.
    PartnerPageHelper::openKeyTimeoutMSecs = 200;
    OpenKeyStub stub{QByteArray()};
    configure(stub);
    EXPECT_EQ(mouse->appendOpenKey(kPage), kPage);
    EXPECT_FALSE(stub.requestLine().isEmpty());
}

TEST_F(OpenKey, UnreachableServiceKeepsTheUrl) {
    // Nothing answers on this port, so the connection fails and the URL stays as given.
    const quint16 port = testsupport::freeLoopbackPort();
    partnertest::writePartnerGroup(
        true, {{"OpenKeyBaseUrl", QStringLiteral("http://127.0.0.1:%1").arg(port)}});
    EXPECT_EQ(mouse->appendOpenKey(kPage), kPage);
}

} // namespace
