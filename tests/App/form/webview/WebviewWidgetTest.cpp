/*
 * Tests the scripts WebviewWidget runs in its page: which text box receives inserted text, when
 * the submit and focus helpers act, and which pages receive the device token in localStorage. Each
 * page is written into the page folder through the fixture and loaded from a file URL or from a
 * local recording HTTP server. The captured log is cleared before every test, so log counts cover
 * that test alone.
 */
#include "WebViewFixture.h"

#include "device/DeviceContext.h"
#include "form/dialog/WebviewWidget.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"

namespace {

// A text box keeps line feeds only: it turns CR LF into LF.
const QString tricky = QStringLiteral("it's a \\ back'slash\nnext line 😀");

class WebviewWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { webtest::setUpBrowser(); }
    void SetUp() override { testsupport::LogCapture::instance().clear(); }

    // Wraps the body in a minimal HTML document, writes it under the given name and returns its
    // file URL.
    static QString page(const char* name, const QByteArray& body) {
        return webtest::fileUrl(
            webtest::writePage(QLatin1String(name), "<html><body>" + body + "</body></html>"));
    }
};

TEST_F(WebviewWidgetTest, TheInputTextGoesIntoTheBoxThePageOffers) {
    struct Case {
        const char* file;
        QByteArray body;
        const char* filled;
        const char* other;
    };
    // The three cases show the order of choice: an element with id 'aiInput' wins over one named
    // 'aiInput', which wins over the first textarea. In each case the box that was not chosen must
    // stay empty.
    const Case cases[] = {
        {"input-id.html",
         "<textarea id='t1'></textarea><textarea name='aiInput' id='n1'></textarea>"
         "<textarea id='aiInput' placeholder='p'></textarea>",
         "document.getElementById('aiInput')", "document.getElementById('t1')"},
        {"input-name.html",
         "<textarea id='t1'></textarea><textarea name='aiInput' id='n1' placeholder='p'>"
         "</textarea>",
         "document.getElementById('n1')", "document.getElementById('t1')"},
        {"input-textarea.html",
         "<textarea id='t1' placeholder='p'></textarea><textarea id='t2'></textarea>",
         "document.getElementById('t1')", "document.getElementById('t2')"},
    };
    for (const Case& c : cases) {
        WebviewWidget view(QString(), nullptr, nullptr);
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(webtest::load(view, page(c.file, c.body))) << c.file;
        // The call returns once the script is sent, but the value appears asynchronously, so the
        // test waits for a non-empty value before comparing the exact text.
        EXPECT_TRUE(view.webjs_setString(tricky));
        const QString filled = QLatin1String(c.filled);
        ASSERT_TRUE(webtest::waitForScript(view, filled + QStringLiteral(".value !== ''")))
            << c.file;
        EXPECT_EQ(webtest::evaluate(view, filled + QStringLiteral(".value")).toString(), tricky)
            << c.file;
        // The chosen box also loses its placeholder, so each case gives that box a placeholder to
        // check against.
        EXPECT_EQ(webtest::evaluate(view, filled + QStringLiteral(".placeholder")).toString(),
                  QString())
            << c.file;
        EXPECT_EQ(
            webtest::evaluate(view, QLatin1String(c.other) + QStringLiteral(".value")).toString(),
            QString())
            << c.file;
    }
}

TEST_F(WebviewWidgetTest, SubmitClicksThePostButtonOnlyForWebJsPages) {
    const QString url =
        page("submit.html", "<input id='aiInput'><button id='aiPostButton'"
                            " onclick='window.clicks = (window.clicks || 0) + 1'>go</button>");
    // The "webjs" in the tab's mark is what allows submit; the widget built without a tab has
    // empty jsTypes and refuses.
    DeviceTab tab;
    tab.mark = QStringLiteral("TypingEnter,webjs");
    WebviewWidget ai(QString(), nullptr, tab, nullptr);
    WebviewWidget plain(QString(), nullptr, nullptr);
    EXPECT_EQ(ai.jsTypes, tab.mark);
    EXPECT_EQ(ai.tab().mark, tab.mark);
    EXPECT_TRUE(plain.jsTypes.isEmpty());
    for (WebviewWidget* view : {&ai, &plain}) {
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(webtest::load(*view, url));
    }
    EXPECT_TRUE(ai.webjs_submit());
    // The plain widget returns false and must click nothing; its own page's counter stays unset.
    EXPECT_FALSE(plain.webjs_submit());
    ASSERT_TRUE(webtest::waitForScript(ai, QStringLiteral("window.clicks === 1")));
    EXPECT_FALSE(webtest::evaluate(plain, QStringLiteral("window.clicks === 1")).toBool());

    // Focus waits for the main window's first load end.
    EXPECT_FALSE(ai.webjs_setFocus());
    // Setting m_loaded directly marks the first load end as passed, after which the same call
    // succeeds.
    ai.m_loaded = true;
    EXPECT_TRUE(ai.webjs_setFocus());
    EXPECT_TRUE(webtest::waitForScript(ai, QStringLiteral("document.activeElement && "
                                                          "document.activeElement.id === "
                                                          "'aiInput'")));
}

TEST_F(WebviewWidgetTest, TheTokenGoesOnlyToTheProgramsOwnPages) {
    DeviceContext device;
    device.setToken(QStringLiteral("device-token-1"));
    testhttp::RecordingHttpServer own;
    testhttp::RecordingHttpServer other;
    for (auto* server : {&own, &other}) {
        server->setHandler([](const testhttp::RecordedRequest&) {
            auto reply = testhttp::ScriptedReply::text("<html><body>page</body></html>");
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
            return reply;
        });
    }
    // The port is stored before any load, so the first server counts as the program's own and the
    // second as foreign.
    webtest::setWebServerPort(own.port());
    struct Case {
        QString url;
        bool gets;
    };
    // Expected: the local file page and the own server's page receive the token, and the other
    // server's page receives none.
    const Case cases[] = {
        {page("token.html", "token"), true},
        {own.url(QStringLiteral("/token.html")), true},
        {other.url(QStringLiteral("/token.html")), false},
    };
    for (const Case& c : cases) {
        WebviewWidget view(QString(), nullptr, nullptr);
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(webtest::load(view, c.url)) << c.url.toStdString();
        view.setToken(&device);
        // A marker set after the token: once it is there, the token would be too.
        view.setStorage(QStringLiteral("marker"), QStringLiteral("1"));
        ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("localStorage.getItem('marker')")));
        EXPECT_EQ(webtest::evaluate(view, QStringLiteral("localStorage.getItem('PELORIN_TOKEN')"))
                      .toString(),
                  c.gets ? device.token() : QString())
            << c.url.toStdString();
    }
    // The token text must never appear in the captured log, whichever page received it.
    EXPECT_TRUE(testsupport::LogCapture::instance().matching(device.token()).isEmpty());

    // A context with no token and a null context are each passed in; together the two calls must
    // log that error exactly once.
    DeviceContext noToken;
    WebviewWidget view(QString(), nullptr, nullptr);
    view.setToken(&noToken);
    view.setToken(nullptr);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("Failed to set cef token: token doesn't exists!", QsLogging::ErrorLevel)
                  .size(),
              1);
}

} // namespace
