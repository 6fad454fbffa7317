/*
 * Tests the list-style queries of Handle_App: search engines, proxies, the service QR code, app
 * info and the version check. The search-engine list arrives as JSON text in the result's data,
 * while the others use the array or object members. `ProxyListTest` installs hooks for the proxy
 * results, the test start and the sleep between looks, so the refresh polling can be counted
 * without a real network. Several answers depend on the current device's product record, which the
 * cases edit directly.
 */
#include "HandleAppFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>

namespace {

// Parses the data text as a JSON array and collects the engine names in order. Data that is not an
// array yields an empty list.
QStringList searchNames(const RestfulResult& result) {
    QStringList names;
    for (const QJsonValue& item : QJsonDocument::fromJson(result.data.toUtf8()).array())
        names << item.toObject().value(QStringLiteral("name")).toString();
    return names;
}

// Results follow table order, and each engine appears once for every filter part that matches it.
// Filter "bing,baidu" gives baidu, bing. Filter "baidu," gives baidu twice, because the empty part
// after the comma matches every engine.
TEST_F(HandleAppFixture, SearchEngineFilterSelectsInTableOrderOncePerPart) {
    const QString baidu = QStringLiteral("百度"), google = QStringLiteral("谷歌"),
                  yahoo = QStringLiteral("雅虎"), bing = QStringLiteral("Bing"),
                  yandex = QStringLiteral("Yandex");
    // Without a device no filter applies, so all five engines are listed.
    EXPECT_EQ(searchNames(call(QStringLiteral("app/searchEngineList"))),
              (QStringList{baidu, google, yahoo, bing, yandex}));
    const struct {
        const char* filter;
        QStringList names;
    } cases[] = {
        {"", {baidu, google, yahoo, bing, yandex}},
        {"google,bing", {google, bing}},
        {"bing,baidu", {baidu, bing}},
        {"baidu,", {baidu, baidu, google, yahoo, bing, yandex}},
        {"xyz", {}},
    };
    useDevice();
    for (const auto& c : cases) {
        product.searchEngineFilter = QString::fromUtf8(c.filter);
        const RestfulResult result = call(QStringLiteral("app/searchEngineList"));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(searchNames(result), c.names) << c.filter;
    }
    // A filter that matches nothing answers the text "[]", not an empty string.
    product.searchEngineFilter = QStringLiteral("xyz");
    EXPECT_EQ(call(QStringLiteral("app/searchEngineList")).data, QStringLiteral("[]"));
}

// Both lists hold the same five engines in the same order. Each search URL is https, ends with "="
// and has a host that contains the engine's word. Each mkey entry is a bare host with no slash.
TEST_F(HandleAppFixture, EveryEngineUrlEndsInItsQueryKeyAndHoldsItsWord) {
    const QJsonArray urls =
        QJsonDocument::fromJson(call(QStringLiteral("app/searchEngineList")).data.toUtf8()).array();
    const QJsonArray hosts = call(QStringLiteral("app/mkeySearchEngineList")).array;
    ASSERT_EQ(urls.size(), 5);
    ASSERT_EQ(hosts.size(), 5);
    const char* words[] = {"baidu", "google", "yahoo", "bing", "yandex"};
    for (int i = 0; i < 5; ++i) {
        const QString url = urls.at(i).toObject().value(QStringLiteral("url")).toString();
        const QString host = hosts.at(i).toObject().value(QStringLiteral("url")).toString();
        EXPECT_TRUE(url.startsWith(QStringLiteral("https://"))) << url.toStdString();
        EXPECT_TRUE(url.endsWith(QLatin1Char('='))) << url.toStdString();
        EXPECT_TRUE(QUrl(url).host().contains(QString::fromUtf8(words[i])));
        EXPECT_FALSE(host.contains(QLatin1Char('/'))) << host.toStdString();
        EXPECT_TRUE(host.contains(QString::fromUtf8(words[i])));
    }
}

/// Proxy results and the wait come from the case, not from a real proxy test.
class ProxyListTest : public HandleAppFixture {
protected:
    // Three proxies with a trailing separator and three names. The hooks replace the measured
    // times, count starts, and count each 1000 ms sleep between looks.
    void SetUp() override {
        HandleAppFixture::SetUp();
        config().proxyList = QStringLiteral("1.1.1.1:80;2.2.2.2:80;3.3.3.3:80;");
        config().proxyNameList = QStringLiteral("A;B;C");
        Handle_App::ProxyTestHooks hooks;
        // Captures the fixture, so each call reads the current `results` and a case can change it
        // between queries.
        hooks.results = [this] { return results; };
        hooks.start = [this] { ++starts; };
        hooks.sleep = [this](int msec) {
            EXPECT_EQ(msec, 1000);
            ++sleeps;
        };
        Handle_App::setProxyTestHooks(hooks);
    }
    void TearDown() override {
        // A proxy-test start queued by the case still holds this fixture: deliver it now.
        QCoreApplication::sendPostedEvents(Handle_App::instance());
        Handle_App::setProxyTestHooks({});
        config().proxyList.clear();
        config().proxyNameList.clear();
        HandleAppFixture::TearDown();
    }

    QMap<QString, qint64> results;
    std::atomic<int> starts{0};
    int sleeps = 0;
};

// With no device, or a device whose product does not use proxies, the answer still has code 0 but
// carries the no-permission message, display false and an empty list.
TEST_F(ProxyListTest, OnlyProductsThatUseProxiesSeeTheList) {
    for (bool withDevice : {false, true}) {
        if (withDevice)
            useDevice();
        const QJsonObject reply = answer(call(QStringLiteral("app/proxyList")));
        EXPECT_EQ(reply.value(QStringLiteral("code")).toInt(), 0);
        EXPECT_EQ(reply.value(QStringLiteral("message")).toString(),
                  QStringLiteral("无权限获取代理服务器列表"));
        EXPECT_EQ(reply.value(QStringLiteral("data")).toObject(),
                  (QJsonObject{{"display", false}, {"data", QJsonArray()}}));
    }
}

// The trailing ";" adds a fourth, empty entry. A time of 35 gives "A(35ms)", -1 gives "B(NaN)",
// and a proxy with no result keeps its bare name and latency -1. Without refresh, no test is
// started.
TEST_F(ProxyListTest, NamesCarryTheMeasuredTimes) {
    useDevice();
    product.useProxy = true;
    results = {{QStringLiteral("1.1.1.1:80"), 35}, {QStringLiteral("2.2.2.2:80"), -1}};
    const RestfulResult result = call(QStringLiteral("app/proxyList"));
    EXPECT_EQ(result.message, QStringLiteral("成功获取"));
    EXPECT_TRUE(result.object.value(QStringLiteral("display")).toBool());
    const QJsonArray list = result.object.value(QStringLiteral("data")).toArray();
    EXPECT_EQ(values(list, QStringLiteral("name")), (QStringList{"A(35ms)", "B(NaN)", "C", ""}));
    EXPECT_EQ(values(list, QStringLiteral("latency")), (QStringList{"35", "-1", "-1", "-1"}));
    EXPECT_EQ(values(list, QStringLiteral("ip")),
              (QStringList{"1.1.1.1:80", "2.2.2.2:80", "3.3.3.3:80", ""}));
    EXPECT_EQ(starts, 0);
}

// With no results, the refresh looks 12 times, sleeping 1000 ms before each look, then gives up.
// Once a result exists it still sleeps once before answering. A "false" refresh does not wait at
// all.
TEST_F(ProxyListTest, RefreshStartsOneTestAndGivesUpAfterTwelveLooks) {
    useDevice();
    product.useProxy = true;
    const RestfulResult result = call(QStringLiteral("app/proxyList"), {{"refresh", "1"}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("超时"));
    EXPECT_EQ(sleeps, 12);
    // The start is posted to the GUI thread, not run by the waiting query.
    EXPECT_EQ(starts, 0);
    // Runs the posted start on this thread; the query itself never calls the start hook.
    QCoreApplication::processEvents();
    EXPECT_EQ(starts, 1);

    sleeps = 0;
    results = {{QStringLiteral("3.3.3.3:80"), 7}};
    const RestfulResult found = call(QStringLiteral("app/proxyList"), {{"refresh", "true"}});
    EXPECT_EQ(found.code, 0);
    EXPECT_EQ(sleeps, 1);
    sleeps = 0;
    EXPECT_EQ(call(QStringLiteral("app/proxyList"), {{"refresh", "false"}}).code, 0);
    EXPECT_EQ(sleeps, 0);
}

// Without a device the query fails. With a device but no image file it answers code 1. A saved 4
// by 3 PNG comes back as strict base64 of the file's bytes.
TEST_F(HandleAppFixture, QrCodeIsBase64OfAPng) {
    EXPECT_EQ(call(QStringLiteral("app/qrCode")).message, QStringLiteral("执行失败"));
    useDevice();
    EXPECT_EQ(call(QStringLiteral("app/qrCode")).code, 1);
    QTemporaryDir dir;
    product.serviceImage = dir.filePath(QStringLiteral("service.png"));
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(product.serviceImage, "PNG"));
    const RestfulResult result = call(QStringLiteral("app/qrCode"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("获取成功"));
    const QByteArray bytes =
        QByteArray::fromBase64(result.object.value(QStringLiteral("qrCode")).toString().toLatin1(),
                               QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), QSize(4, 3));
}

// The info object always has eight members. The device type reads "other" when there is no device
// or the type is 2, "pointer" for type 0 and "mouse" for type 1.
TEST_F(HandleAppFixture, AppInfoNamesTheDeviceType) {
    const struct {
        bool device;
        int type;
        const char* text;
    } cases[] = {{false, 0, "other"}, {true, 0, "pointer"}, {true, 1, "mouse"}, {true, 2, "other"}};
    for (const auto& c : cases) {
        // Clears the current device so the no-device row is not left with the previous row's
        // context.
        RunEnv::currentDevice = nullptr;
        if (c.device)
            useDevice()->deviceType = c.type;
        const RestfulResult result = call(QStringLiteral("app/appInfo"));
        EXPECT_EQ(result.object.size(), 8);
        EXPECT_EQ(result.object.value(QStringLiteral("ombry_stat_devicetype")).toString(),
                  QString::fromUtf8(c.text));
        EXPECT_EQ(result.object.value(QStringLiteral("ombry_stat_apptype")).toString(),
                  QStringLiteral("pelorin"));
    }
}

// A request with no parameters fails. Any parameter at all gives code 0 and the data text "{}".
TEST_F(HandleAppFixture, CheckVersionAnswersAnEmptyObjectText) {
    EXPECT_EQ(call(QStringLiteral("app/checkVersion")).message, QStringLiteral("请求没有参数"));
    const RestfulResult result = call(QStringLiteral("app/checkVersion"), {{"other", "1"}});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.data, QStringLiteral("{}"));
}

} // namespace
