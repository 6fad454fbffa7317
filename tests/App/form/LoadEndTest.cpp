// What a device tab's page receives at load end: token and language by origin, the stored
// zoom, the outside AI site's signature, the encrypted device information and status requests.

#include "DevicePageFixture.h"
#include "form/webview/WebViewFixture.h"
#include "support/HttpFixture.h"

#include "logic/client/ServiceSettings.h"

#include <QDateTime>
#include <QUrlQuery>

#include <openssl/evp.h>

namespace {

using pagetest::DevicePageFixture;
using testsupport::ListenerRecorder;

/// Records page functions and local-storage writes in call order.
const QByteArray RecordingPage = R"(<html><body><script>
window.calls = [];
window.setLang = function (l) { window.calls.push('setLang:' + l); };
window.sendDeviceInfo = function (a, b) { window.calls.push('sendDeviceInfo'); window.info = [a, b]; };
window.aiConfigure = function (t, a, b, c) { window.calls.push('aiConfigure:' + [t, a, b, c].join('|')); };
var setItem = Storage.prototype.setItem;
Storage.prototype.setItem = function (k, v) { window.calls.push('store:' + k); return setItem.call(this, k, v); };
</script></body></html>)";

// 24 bytes, the key length AES-192 needs.
const char* const InfoKey = "0123456789abcdefghijklmn"; // 24 bytes
const char* const Secret = "ABCDEFGHIJ0123456789";

// Hashes with OpenSSL's EVP MD5 and returns the digest as lowercase hex, 32 characters, the form
// compared with what the page stores.
QByteArray evpMd5(const QByteArray& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.constData(), size_t(data.size()), digest, &size, EVP_md5(), nullptr);
    return QByteArray(reinterpret_cast<char*>(digest), int(size)).toHex();
}

// Decrypts AES-192 in ECB mode, which takes no IV, with EVP's default padding. The buffer has 32
// spare bytes for the update and final steps. A final step that fails, as with a wrong key or bad
// padding, gives an empty result.
QByteArray evpAes192EcbDecrypt(const QByteArray& cipher, const QByteArray& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(cipher.size() + 32, '\0');
    int written = 0;
    int final = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_192_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size());
    const int ok =
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &final);
    EVP_CIPHER_CTX_free(ctx);
    return ok == 1 ? out.left(written + final) : QByteArray();
}

class LoadEnd : public DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        webtest::setUpBrowser();
        // Removes the start tabs from the tab widget and from the fixture's strip and its tab
        // information, so each test's own tabs start at index 0.
        while (window->webTabWidget()->count() > 0) {
            window->webTabWidget()->removeTab(0);
            bar()->removeTab(0);
            bar()->removeTabInfo(0);
        }
        // "de" is the code the pages expect to receive through setLang.
        Configurations::get()->appConfig.language = QStringLiteral("de");
        // One zoom value per tab, separated by a comma.
        Configurations::get()->appConfig.zoomLevel = QStringLiteral("0.0,0.0");
        filePage = webtest::fileUrl(webtest::writePage("loadend/index.html", RecordingPage));
        server.setHandler([](const testhttp::RecordedRequest&) {
            testhttp::ScriptedReply reply = testhttp::ScriptedReply::text(RecordingPage);
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
            return reply;
        });
        // Shown at a fixed size before the tabs are added.
        window->resize(800, 600);
        window->show();
        // The device context whose token the pages must receive and which must never appear in the
        // log.
        device = addContext(QStringLiteral("dev"), 0x123, false);
        device->setToken(QStringLiteral("tok-123"));
    }

    void TearDown() override {
        AppConfig& config = Configurations::get()->appConfig;
        // Empties the four service keys a test may have set, so the next test starts with them
        // unconfigured.
        for (const char* key :
             {ServiceSettings::OutsideAiHostKey, ServiceSettings::OutsideAiSecretKey,
              ServiceSettings::DeviceInfoKeyKey, ServiceSettings::MakerWebDomainKey})
            config.setValue(QLatin1String(key), QString());
        DevicePageFixture::TearDown();
    }

    WebviewWidget* loaded(const QString& url, const QString& jsTypes = QString()) {
        WebviewWidget* view = addTab(device, QString(), 1);
        // Set before the load, because load-end handling depends on the tab's page types.
        view->jsTypes = jsTypes;
        EXPECT_TRUE(webtest::load(*view, url)) << url.toStdString();
        return view;
    }

    /// The calls once a marker written after the load-end handling has arrived.
    static QString callsAfter(WebviewWidget* view) {
        // The marker goes through the page's patched setItem, so it arrives as the last entry,
        // store:marker. Waiting for it means the earlier load-end calls have arrived. chop then
        // removes ",store:marker"; when the marker is the only entry, the 12-character
        // "store:marker" is shorter than the 13 removed, and the result is empty.
        view->setStorage(QStringLiteral("marker"), QStringLiteral("1"));
        webtest::waitForScript(*view, QStringLiteral("localStorage.getItem('marker')"));
        QString calls =
            webtest::evaluate(*view, QStringLiteral("window.calls.join(',')")).toString();
        calls.chop(QStringLiteral(",store:marker").size());
        return calls;
    }

    testhttp::RecordingHttpServer server;
    QString filePage;
    DeviceContext* device = nullptr;
};

TEST_F(LoadEnd, TokenAndLanguageGoToOwnPagesByOrigin) {
    WebviewWidget* file = loaded(filePage);
    window->onLoadEnd(file, device);
    EXPECT_EQ(callsAfter(file),
              QStringLiteral("store:PELORIN_TOKEN,setLang:de,store:PELORIN_TOKEN"));
    EXPECT_TRUE(file->m_loaded);

    // With the window's web server port equal to the test server's, the served page counts as the
    // program's own origin.
    webtest::setWebServerPort(server.port());
    WebviewWidget* served = loaded(server.url(QStringLiteral("/index.html")));
    window->onLoadEnd(served, device);
    EXPECT_EQ(callsAfter(served),
              QStringLiteral("store:PELORIN_TOKEN,setLang:de,store:PELORIN_TOKEN"));

    // Port 1 makes the same server another origin.
    webtest::setWebServerPort(1);
    WebviewWidget* outside = loaded(server.url(QStringLiteral("/index.html")));
    window->onLoadEnd(outside, device);
    EXPECT_EQ(callsAfter(outside), QString()) << "another origin gets neither token nor language";

    WebviewWidget* inactive = loaded(filePage);
    // An inactive view gets nothing and stays not loaded.
    inactive->m_active = false;
    window->onLoadEnd(inactive, device);
    EXPECT_EQ(callsAfter(inactive), QString());
    EXPECT_FALSE(inactive->m_loaded);
    // The token must not be written to the log at any step.
    EXPECT_TRUE(testsupport::LogCapture::instance().matching("tok-123").isEmpty());
}

TEST_F(LoadEnd, TheStoredZoomOfTheTabIsApplied) {
    // The expectations pair the first tab with the first value and the second tab with the second.
    Configurations::get()->appConfig.zoomLevel = QStringLiteral("0.0,1.5");
    WebviewWidget* first = addTab(device, QString(), 1);
    WebviewWidget* second = addTab(device, QString(), 0);
    window->onLoadEnd(first, device);
    window->onLoadEnd(second, device);
    EXPECT_DOUBLE_EQ(first->m_zoomLevel, 0.0);
    EXPECT_DOUBLE_EQ(second->m_zoomLevel, 1.5);
}

TEST_F(LoadEnd, TheOutsideAiSiteGetsItsSignatureAndCryptPagesTheDeviceInformation) {
    AppConfig& config = Configurations::get()->appConfig;
    // The outside AI host is the test server, and the web server port is set to 1 below, so the
    // served page is treated as the outside site and not as an own page.
    config.setValue(QLatin1String(ServiceSettings::OutsideAiHostKey),
                    QStringLiteral("127.0.0.1:%1").arg(server.port()));
    config.setValue(QLatin1String(ServiceSettings::OutsideAiSecretKey), QLatin1String(Secret));
    config.setValue(QLatin1String(ServiceSettings::DeviceInfoKeyKey), QLatin1String(InfoKey));
    webtest::setWebServerPort(1);
    const QString serial = device->device->serial();
    const int model = device->device->modelCode();

    WebviewWidget* site =
        loaded(server.url(QStringLiteral("/index.html")), QStringLiteral("CryptAES"));
    // The timestamp used inside onLoadEnd lies between these two readings.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    window->onLoadEnd(site, device);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Only the signature store under gessamy and the device information are expected; no token and
    // no setLang.
    EXPECT_EQ(callsAfter(site), QStringLiteral("store:gessamy,sendDeviceInfo"));

    const QByteArray stored =
        webtest::evaluate(*site, QStringLiteral("localStorage.getItem('gessamy')"))
            .toString()
            .toLatin1();
    bool matched = false;
    // The signature is the hex MD5 of the serial, the model code's low byte, the timestamp's low
    // byte and the secret; a model code of 0x123, for example, contributes the byte 0x23. Each
    // millisecond in the measured window is tried, because the exact time is not known.
    for (qint64 t = before; t <= after && !matched; ++t) {
        QByteArray text = serial.toLatin1();
        text += char(model & 0xFF);
        text += char(t & 0xFF);
        text += Secret;
        matched = evpMd5(text) == stored;
    }
    EXPECT_TRUE(matched) << stored.toStdString();

    const QStringList info = webtest::evaluate(*site, QStringLiteral("window.info")).toStringList();
    ASSERT_EQ(info.size(), 2);
    // The first argument is base64 of AES-192-ECB ciphertext under the information key; decrypted,
    // it is a query string holding device_sn, model and timestamp.
    const QByteArray plain =
        evpAes192EcbDecrypt(QByteArray::fromBase64(info[0].toLatin1()), InfoKey);
    const QUrlQuery query(QString::fromLatin1(plain));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device_sn")), serial);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("model")), QString::number(model));
    const qint64 stamp = query.queryItemValue(QStringLiteral("timestamp")).toLongLong();
    EXPECT_TRUE(stamp >= before && stamp <= after) << plain.toStdString();
    // The second argument is the hex MD5 of the base64 text followed by the key.
    EXPECT_EQ(info[1].toLatin1(), evpMd5(info[0].toLatin1() + InfoKey));

    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    // Neither the signature, the information hash nor the key may appear in the log.
    EXPECT_TRUE(log.matching(QString::fromLatin1(stored)).isEmpty());
    EXPECT_TRUE(log.matching(info[1]).isEmpty());
    EXPECT_TRUE(log.matching(QLatin1String(InfoKey)).isEmpty());
}

TEST_F(LoadEnd, UnconfiguredStepsAreSkippedWithOneLineEach) {
    // A CryptAES tab with no key and no domain configured: each skipped step logs one line, and no
    // deviceAuth line is written.
    WebviewWidget* view = addTab(device, QString(), 1, QStringLiteral("x"));
    view->jsTypes = QStringLiteral("CryptAES");
    testsupport::LogCapture::instance().clear();
    window->onLoadEnd(view, device);
    EXPECT_EQ(logged(QStringLiteral("device information key not configured")), 1);
    EXPECT_EQ(logged(QStringLiteral("deviceAuth:")), 0);
    EXPECT_EQ(logged(QStringLiteral("speech vendor domain not configured")), 1);
}

TEST_F(LoadEnd, MultiCodePagesAndModel2185AskForStatus) {
    // The fixture's contexts use a ListenerRecorder, which counts the requests sent.
    auto* listener = static_cast<ListenerRecorder*>(device->listener);
    WebviewWidget* multi = addTab(device, QString(), 0, QStringLiteral("ai"));
    multi->jsTypes = QStringLiteral("WebJs multicode");
    window->onLoadEnd(multi, device);
    // A page type of "WebJs multicode" asks once for status.
    EXPECT_EQ(listener->count(QStringLiteral("requestStatus")), 1);

    device->device->setModelCode(2185);
    WebviewWidget* home = addTab(device, QString(), 1, QStringLiteral("Device"));
    home->jsTypes = QStringLiteral("MultiCode");
    window->onLoadEnd(home, device);
    // A MultiCode tab on model 2185 raises the count from 1 to 3.
    EXPECT_EQ(listener->count(QStringLiteral("requestStatus")), 3);

    // The tab from the first step with no context adds no request.
    window->onLoadEnd(multi, nullptr);
    EXPECT_EQ(listener->count(QStringLiteral("requestStatus")), 3)
        << "without a context nothing is asked";
}

} // namespace
