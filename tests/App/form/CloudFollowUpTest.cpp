// The cloud follow-up of a connected device against one loopback backend for the program:
// the release check of a new model and the device-login follow-up.

#include "DevicePageFixture.h"
#include "form/webview/WebViewFixture.h"
#include "support/HttpFixture.h"

#include "logic/client/DeviceLoginInfo.h"

#include <memory>

namespace {

using pagetest::DevicePageFixture;
using testhttp::ScriptedReply;

/// One backend for the whole program: the backend client keeps the root it first saw.
testhttp::HttpFixture& backend() {
    static testhttp::HttpFixture fixture;
    return fixture;
}

const QString Released = QStringLiteral("[云端配置] 产品已经上线 - 拉取配置 - 型号");

class CloudFollowUp : public DevicePageFixture {
protected:
    void SetUp() override {
        backend();
        DevicePageFixture::SetUp();
    }
    int requestsTo(const char* part) const {
        int count = 0;
        for (const testhttp::RecordedRequest& request : backend().server.requests)
            count += request.path().contains(part) ? 1 : 0;
        return count;
    }
};

TEST_F(CloudFollowUp, AnUnreleasedOrUnknownModelGoesToThePrivacyStepAtOnce) {
    struct Case {
        const char* name;
        QByteArray reply;
        int status;
    };
    const std::vector<Case> cases = {
        {"offline", testhttp::HttpFixture::envelope("0", "\"0\""), 200},
        {"empty", testhttp::HttpFixture::envelope("0", "\"\""), 200},
        {"blank", testhttp::HttpFixture::envelope("0", "\"1 \""), 200},
        {"failure", "{}", 500},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunEnv::setCurrentDevice(nullptr);
        DeviceContext* context = addContext(QStringLiteral("generic%1").arg(++n), 9999999);
        auto* ident = const_cast<DeviceIdentification*>(context->deviceIdent);
        ident->model = -1;
        // A product id of the case's own: a check the previous case's page sent just before
        // it went is still on its way and is not this device's.
        ident->pid = 0x7f00 + n;
        const QString pid = DeviceLoginInfo::hexId(ident->pid);
        // The page built for the device checks the release again two seconds on (the cloud
        // refresh), which a loaded machine can reach before the wait below sees the page: only
        // the checks asked while the device was not yet shown are the release check's.
        auto checks = std::make_shared<int>(0);
        const QByteArray body = c.reply;
        const int status = c.status;
        backend().server.setHandler(
            [body, status, checks, context, pid](const testhttp::RecordedRequest& request) {
                if (request.path().contains("productReleaseStatus") &&
                    request.queryValue(QStringLiteral("pid")) == pid &&
                    RunEnv::currentDevice != context)
                    ++*checks;
                return ScriptedReply::text(body, status);
            });
        const int pulls = requestsTo("projectSetting");
        window->checkNewModelRelease(context);
        EXPECT_TRUE(testsupport::waitUntil([&] { return RunEnv::currentDevice == context; }));
        EXPECT_EQ(*checks, 1);
        EXPECT_EQ(requestsTo("projectSetting"), pulls);
        EXPECT_EQ(logged(Released), 0);
        // Gone, the device sends no more checks.
        window->removeDevice(context);
    }
}

TEST_F(CloudFollowUp, AReleasedModelShowsTheLoadingPagePullsAndThenGoesOn) {
    backend().server.setHandler([](const testhttp::RecordedRequest& request) {
        if (request.path().contains("productReleaseStatus"))
            return ScriptedReply::text(testhttp::HttpFixture::envelope("0", "\"1\""));
        return ScriptedReply::text("{}", 500);
    });
    DeviceContext* context = addContext(QStringLiteral("released"), 9999999);
    window->checkNewModelRelease(context);
    EXPECT_TRUE(testsupport::waitUntil([&] { return RunEnv::currentDevice == context; }));
    EXPECT_EQ(logged(Released), 1);
    EXPECT_EQ(logged(QStringLiteral("[云端配置] 获取云端配置失败 - ")), 1);
}

TEST_F(CloudFollowUp, ARemovedDeviceGetsNothingFromTheReply) {
    backend().server.setHandler([](const testhttp::RecordedRequest&) {
        return ScriptedReply::text(testhttp::HttpFixture::envelope("0", "\"0\""));
    });
    DeviceContext* context = addContext(QStringLiteral("leaving"), 9999999);
    const int checks = requestsTo("productReleaseStatus");
    window->checkNewModelRelease(context);
    window->removeDevice(context);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return logged(QStringLiteral("release check: the device leaving is gone")) == 1; }));
    EXPECT_EQ(requestsTo("productReleaseStatus"), checks + 1);
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
}

TEST_F(CloudFollowUp, TheLoginFollowUpReloadsMarkedPagesOnce) {
    webtest::setUpBrowser();
    const QString page =
        webtest::fileUrl(webtest::writePage("KVEL/index.html", "<html><body></body></html>"));
    const QString plain =
        webtest::fileUrl(webtest::writePage("plain/index.html", "<html><body></body></html>"));
    DeviceContext* context = addContext(QStringLiteral("login"), 1);
    context->setToken(QStringLiteral("t"));
    WebviewWidget* marked = addTab(context, QString(), 1);
    WebviewWidget* other = addTab(context, QString(), 0);
    ASSERT_TRUE(webtest::load(*marked, page));
    ASSERT_TRUE(webtest::load(*other, plain));
    int markedLoads = 0;
    int otherLoads = 0;
    QObject::connect(marked, &QCefView::loadEnd, [&] { ++markedLoads; });
    QObject::connect(other, &QCefView::loadEnd, [&] { ++otherLoads; });
    window->onDeviceLogin(context, QString(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return markedLoads == 1; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(otherLoads, 0);
}

} // namespace
