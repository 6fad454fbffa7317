#include "RawSocket.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/GuiThread.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/RestServerHelper.h"

#include "Restful/RestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
const int kWebPort = 6001;

RestfulResult echoParams(QMap<QString, QVariant>* params) {
    RestfulResult r("app/echo");
    QJsonObject object{{"null", params == nullptr}, {"size", params ? params->size() : -1}};
    if (params) {
        for (auto it = params->cbegin(); it != params->cend(); ++it)
            object.insert(it.key(), it.value().toString());
    }
    r.success(QString::fromUtf8("成功获取"), object);
    return r;
}
} // namespace

/// The registry published on a free port; requests go through curl as a client would send them.
class RestServerHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance();
        IDistributor& registry = IDistributor::instance();
        registry.clear();
        registry.registerQuery(
            "app/echo", "echo",
            [](QList<QVariant>*, QMap<QString, QVariant>* p) { return echoParams(p); }, false);
        registry.registerQuery(
            "app/fail", "fails",
            [](QList<QVariant>*, QMap<QString, QVariant>*) {
                RestfulResult r("app/fail");
                r.error(1, QString::fromUtf8("请求没有参数"));
                return r;
            },
            false);
        registry.registerQuery(
            "app/throw", "throws",
            [](QList<QVariant>*, QMap<QString, QVariant>*) -> RestfulResult {
                throw std::runtime_error("handler failed");
            },
            false);
        registry.registerQuery(
            "app/gui", "on the GUI thread",
            [this](QList<QVariant>*, QMap<QString, QVariant>*) {
                guiHandlerThread = QThread::currentThread();
                RestfulResult r("app/gui");
                r.success(QString::fromUtf8("执行成功"), QString("done"));
                return r;
            },
            true);
        Configurations::get()->appConfig.restServerPort = RawSocket::freePort();
        Configurations::get()->appConfig.webServerPort = kWebPort;
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override {
        RestServerHelper::instance()->stop();
        IDistributor::instance().clear();
    }

    int port() const { return Configurations::get()->appConfig.restServerPort; }

    void startAndWait() {
        ASSERT_TRUE(RestServerHelper::instance()->start());
        ASSERT_TRUE(testsupport::waitUntil([] { return Server::RestServer::IsStarted(); }));
    }

    /// One curl exchange; the event loop runs meanwhile, so GUI-thread handlers can answer.
    HttpReply curl(const QString& method, const QString& target, QStringList extra = {}) {
        QStringList args{"-s", "-i", "--max-time", "5", "-X", method};
        if (!extra.contains("no-token"))
            args << "-H"
                 << "accessToken: " + QString::fromStdString(Server::RestServer::AccessToken());
        extra.removeAll("no-token");
        args << extra << QString("http://127.0.0.1:%1%2").arg(port()).arg(target);
        QProcess process;
        process.start("curl", args);
        if (!process.waitForStarted(5000))
            return {};
        testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 8000);
        return HttpReply::parse(process.readAllStandardOutput().toStdString());
    }

    static QJsonObject json(const HttpReply& reply) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    }

    std::atomic<QThread*> guiHandlerThread{nullptr};
};

TEST_F(RestServerHelperTest, GetRunsTheQueryWithItsParametersAndAnswersNestedJson) {
    startAndWait();
    const HttpReply reply = curl("GET", "/api/app/echo?x=1&x=2&t=%E4%BD%A0+1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("connection"), "close");
    EXPECT_EQ(reply.header("content-length"), std::to_string(reply.body.size()));
    const QJsonObject body = json(reply);
    EXPECT_EQ(body.value("code").toInt(), 0);
    EXPECT_EQ(body.value("request").toString(), "app/echo");
    EXPECT_EQ(body.value("message").toString(), QString::fromUtf8("成功获取"));
    const QJsonObject data = body.value("data").toObject();
    EXPECT_EQ(data.value("x").toString(), "2");
    EXPECT_EQ(data.value("t").toString(), QString::fromUtf8("你+1"));
    EXPECT_FALSE(data.value("null").toBool());

    const QJsonObject bare = json(curl("GET", "/api/app/echo")).value("data").toObject();
    EXPECT_FALSE(bare.value("null").toBool(true));
    EXPECT_EQ(bare.value("size").toInt(-1), 0);
}

TEST_F(RestServerHelperTest, AnswersByOutcome) {
    startAndWait();
    struct Case {
        const char* method;
        const char* target;
        int status;
        int code; // -2: the body is no result record
    };
    const Case cases[] = {
        {"GET", "/api/app/fail", 200, 1},   {"GET", "/api/app/none", 404, -2},
        {"GET", "/api/", 404, -2},          {"POST", "/api/app/echo", 405, -2},
        {"GET", "/api/app/throw", 500, -2},
    };
    for (const Case& c : cases) {
        const HttpReply reply = curl(c.method, c.target);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        if (c.code != -2) {
            EXPECT_EQ(json(reply).value("code").toInt(-9), c.code) << c.target;
        }
    }
    EXPECT_FALSE(testsupport::LogCapture::instance().matching("Exception Happen!!").isEmpty());
}

TEST_F(RestServerHelperTest, OptionsAnswersTheFixedPreflightBody) {
    startAndWait();
    const HttpReply reply =
        curl("OPTIONS", "/api/app/echo",
             {"no-token", "-H", QString("Origin: http://localhost:%1").arg(kWebPort)});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"code":0,"msg":"","success":true})");
    EXPECT_EQ(reply.header("content-length"), std::to_string(reply.body.size()));
    EXPECT_EQ(reply.header("access-control-allow-origin"),
              "http://localhost:" + std::to_string(kWebPort));
}

TEST_F(RestServerHelperTest, OnlyThePagesOfThisProgramWithTheRunsTokenReachAHandler) {
    startAndWait();
    struct Case {
        QStringList extra;
        int status;
    };
    const Case cases[] = {
        {{"no-token"}, 401},
        {{"-H", QString("Origin: http://127.0.0.1:%1").arg(kWebPort)}, 200},
        {{"-H", "Origin: pelorin-page://qcefviewdoc"}, 200},
        {{"-H", "Origin: http://example.com"}, 403},
        {{"-H", "Host: attacker.example"}, 403},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curl("GET", "/api/app/echo", c.extra).status, c.status)
            << c.extra.join(' ').toStdString();
    QFile token(RestServerHelper::accessTokenFile());
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    EXPECT_EQ(token.readAll().toStdString(), Server::RestServer::AccessToken());
    EXPECT_EQ(token.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(RestServerHelperTest, GuiThreadQueriesRunOnTheGuiThreadWhileTheServerWaits) {
    startAndWait();
    const HttpReply reply = curl("GET", "/api/app/gui");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json(reply).value("data").toString(), "done");
    EXPECT_EQ(guiHandlerThread.load(), QCoreApplication::instance()->thread());
}

TEST_F(RestServerHelperTest, PublishedNamesAnswerNotFoundOnceTheRegistryIsCleared) {
    startAndWait();
    ASSERT_EQ(curl("GET", "/api/app/echo").status, 200);
    IDistributor::instance().clear();
    EXPECT_EQ(curl("GET", "/api/app/echo").status, 404);
    EXPECT_EQ(curl("GET", "/api/app/gui").status, 404);
}

TEST_F(RestServerHelperTest, StartsWithAnEmptyRegistryAndRefusesASecondStart) {
    IDistributor::instance().clear();
    ASSERT_TRUE(RestServerHelper::instance()->start());
    // Still starting: refused as well.
    EXPECT_FALSE(RestServerHelper::instance()->start());
    ASSERT_TRUE(testsupport::waitUntil([] { return Server::RestServer::IsStarted(); }));
    EXPECT_FALSE(testsupport::LogCapture::instance().matching("Handlers count - 0").isEmpty());
    EXPECT_FALSE(
        testsupport::LogCapture::instance().matching("Restful server is started at ").isEmpty());
    EXPECT_FALSE(RestServerHelper::instance()->start());
    EXPECT_EQ(curl("GET", "/api/app/echo").status, 404);
    EXPECT_EQ(testsupport::LogCapture::instance().matching("Start Restful - [get]").size(), 0);
}

TEST_F(RestServerHelperTest, AStartAfterStopPublishesTheRegistryAgainOnce) {
    startAndWait();
    ASSERT_TRUE(RestServerHelper::instance()->stop());
    testsupport::LogCapture::instance().clear();
    startAndWait();
    EXPECT_EQ(testsupport::LogCapture::instance().matching("Start Restful - [get]").size(), 4);
    EXPECT_EQ(curl("GET", "/api/app/fail").status, 200);
}

TEST_F(RestServerHelperTest, PublishesTheApplicationQueriesIncludingApiList) {
    IDistributor::instance().clear();
    Handle_App handler;
    startAndWait();
    const QJsonObject body = json(curl("GET", "/api/apiList"));
    EXPECT_EQ(body.value("message").toString(), QString::fromUtf8("清单成功获取"));
    EXPECT_TRUE(body.value("data").toString().startsWith("Query - apiList - "));
    EXPECT_EQ(testsupport::LogCapture::instance().matching("Start Restful - [get]  /api/").size(),
              25);
}

TEST_F(RestServerHelperTest, TheSettingsQueryShowsTheProxyPasswordMasked) {
    IDistributor::instance().clear();
    Handle_App handler;
    AppConfig& config = Configurations::get()->appConfig;
    config.setProxyServer(QStringLiteral("http://alice:s3cret@10.0.0.1:8080"));
    startAndWait();
    const HttpReply reply = curl("GET", "/api/app/appSetting");
    EXPECT_EQ(json(reply).value("data").toObject().value("proxyServer").toString(),
              QStringLiteral("http://alice:***@10.0.0.1:8080"));
    EXPECT_EQ(reply.body.find("s3cret"), std::string::npos);
    EXPECT_EQ(config.proxyServer, QStringLiteral("http://alice:s3cret@10.0.0.1:8080"));
    config.setProxyServer(QString());
}

TEST_F(RestServerHelperTest, RequestsRacingClearGetAnAnswerOrNotFound) {
    startAndWait();
    const int p = port();
    const std::string token = Server::RestServer::AccessToken();
    std::atomic<int> odd{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 6; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 15; ++i) {
                const HttpReply reply =
                    httpExchange(p, "GET /api/app/echo?i=" + std::to_string(i) +
                                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) +
                                        "\r\naccessToken: " + token + "\r\n\r\n");
                if (reply.status != 200 && reply.status != 404)
                    ++odd;
            }
        });
    }
    QThread::msleep(5);
    IDistributor::instance().clear();
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(odd.load(), 0);
}

TEST_F(RestServerHelperTest, StopReleasesAServerThreadWaitingForTheGuiThread) {
    startAndWait();
    const int p = port();
    const std::string token = Server::RestServer::AccessToken();
    // The GUI thread does not run its loop: the request waits for it until stop lets go.
    std::thread client([&] {
        httpExchange(p,
                     "GET /api/app/gui HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) +
                         "\r\naccessToken: " + token + "\r\n\r\n",
                     3000);
    });
    // Wait (without running the GUI loop) until the server thread is parked on the GUI thread.
    testsupport::pollUntil([] { return GuiThread::waitingCallers() > 0; });
    EXPECT_EQ(GuiThread::waitingCallers(), 1);
    EXPECT_TRUE(RestServerHelper::instance()->stop());
    client.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(guiHandlerThread.load(), nullptr);
}

// The developer dialog stops the service itself: the helper's next start is no refusal.
TEST_F(RestServerHelperTest, AStartAfterTheServicesOwnStopPublishesTheRegistryOnce) {
    startAndWait();
    ASSERT_TRUE(Server::RestServer::Stop());
    EXPECT_FALSE(RestServerHelper::instance()->isStarted());
    testsupport::LogCapture::instance().clear();
    startAndWait();
    EXPECT_TRUE(RestServerHelper::instance()->isStarted());
    EXPECT_EQ(testsupport::LogCapture::instance().matching("Start Restful - [get]").size(), 4);
    EXPECT_EQ(curl("GET", "/api/app/fail").status, 200);
}

TEST_F(RestServerHelperTest, APortThatCouldNotBeBoundDoesNotBlockTheNextStart) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    Configurations::get()->appConfig.restServerPort = taken.serverPort();
    // The start binds the port itself, so a taken one is a failed start at once.
    EXPECT_FALSE(RestServerHelper::instance()->start());
    EXPECT_FALSE(RestServerHelper::instance()->isStarted());
    EXPECT_FALSE(Server::RestServer::IsStarted());

    Configurations::get()->appConfig.restServerPort = RawSocket::freePort();
    testsupport::LogCapture::instance().clear();
    startAndWait();
    EXPECT_EQ(testsupport::LogCapture::instance().matching("Start Restful - [get]").size(), 4);
    EXPECT_EQ(curl("GET", "/api/app/echo").status, 200);
}

// While the service stops it refuses the GUI thread to its own threads only: a page query on
// a bridge worker still gets its answer.
TEST_F(RestServerHelperTest, ABridgeQueryDuringARestStopAnswersNormally) {
    IDistributor::instance().registerQuery(
        "app/hop", "hops to the GUI thread",
        [](QList<QVariant>*, QMap<QString, QVariant>*) {
            RestfulResult r("app/hop");
            if (runOnGuiThread([] {}))
                r.success(QString::fromUtf8("执行成功"), QString("hopped"));
            else
                r.error(1, QString::fromUtf8("执行失败"));
            return r;
        },
        false);
    startAndWait();
    const IDistributor::EntryPtr entry = IDistributor::instance().find(1, "app/hop");
    ASSERT_TRUE(entry);
    GuiThread::setRefused(true);
    std::atomic<int> bridgeCode{-2};
    std::thread bridge([&] { bridgeCode = entry->handler(nullptr, nullptr).code; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return bridgeCode != -2; }));
    bridge.join();
    EXPECT_EQ(bridgeCode, 0);
    EXPECT_EQ(json(curl("GET", "/api/app/hop")).value("code").toInt(), 1)
        << "the service's own thread is refused";
    GuiThread::setRefused(false);
    EXPECT_EQ(json(curl("GET", "/api/app/hop")).value("code").toInt(), 0);
}
