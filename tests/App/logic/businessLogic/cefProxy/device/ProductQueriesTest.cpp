/*
 * Checks the product queries the page asks of the device logic: the cloud configuration, the
 * product info with its pictures, buttons and contacts, the guide picture, the first-run flag, and
 * the privacy consent that is stored, posted to the backend and passed on to the main window. Each
 * case fills the fixture's product record, calls a query by name through call(), and reads the
 * answer's code, message and data text or object. The app config is process-wide, so SetUp forces
 * isFirstOpened to true and TearDown puts back the saved value, clears the contact address and
 * detaches any main window a case set on AppHelper.
 */
#include "DeviceQueryFixture.h"

#include "support/HttpFixture.h"
#include "support/MainWindowCalls.h"

#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "util/AppHelper.h"

#include <QJsonArray>
#include <QSettings>

namespace {

using devicequerytest::decoded;
using devicequerytest::writePng;

class ProductQueries : public DeviceQueryFixture {
protected:
    void SetUp() override {
        DeviceQueryFixture::SetUp();
        // Saved so TearDown can restore it; app/guideIsOpened in one case turns it false for the
        // whole process.
        m_savedFirstOpened = config().isFirstOpened;
        config().isFirstOpened = true;
    }
    void TearDown() override {
        AppHelper::instance()->setMainWindow(nullptr);
        // Cleared so a later case does not pick up this address as its default e-mail.
        config().setValue(QLatin1String(ServiceSettings::ContactAddressKey), QString());
        config().isFirstOpened = m_savedFirstOpened;
        DeviceQueryFixture::TearDown();
    }
    static AppConfig& config() { return Configurations::get()->appConfig; }

private:
    bool m_savedFirstOpened = true;
};

// Without an md5 the v2 query answers a plain text in data instead of the cloud object.
TEST_F(ProductQueries, CloudConfigurationOnlyForAProductWithMd5) {
    useDevice();
    RestfulResult local = call(QStringLiteral("device/productInfo/v2"));
    EXPECT_EQ(local.code, 0);
    EXPECT_EQ(local.message, QStringLiteral("执行成功"));
    EXPECT_EQ(local.data, QStringLiteral("非云端设备"));

    product.md5 = QStringLiteral("abc");
    product.deviceTabs = QJsonArray{QStringLiteral("tab")};
    product.driverSetting = QJsonObject{{QStringLiteral("d"), 1}};
    product.uiSetting = QJsonObject{{QStringLiteral("u"), 2}};
    product.uiPages = QJsonObject{{QStringLiteral("p"), 3}};
    product.others = QJsonObject{{QStringLiteral("o"), 4}};
    QJsonObject cloud = dataObject(call(QStringLiteral("device/productInfo/v2")));
    // Exact equality also proves that ledControl is left out while it is false; note that the
    // deviceTabs field goes out under the key devTabs.
    EXPECT_EQ(cloud, (QJsonObject{{QStringLiteral("devTabs"), product.deviceTabs},
                                  {QStringLiteral("driverSetting"), product.driverSetting},
                                  {QStringLiteral("uiSetting"), product.uiSetting},
                                  {QStringLiteral("uiPages"), product.uiPages},
                                  {QStringLiteral("others"), product.others},
                                  {QStringLiteral("isFirstOpened"), true}}));
    // Setting ledControl adds that key to the same object.
    product.ledControl = true;
    cloud = dataObject(call(QStringLiteral("device/productInfo/v2")));
    EXPECT_EQ(cloud.value(QStringLiteral("ledControl")), QJsonValue(true));
}

TEST_F(ProductQueries, ProductInfoCarriesPicturesButtonsAndContacts) {
    // Each picture is written at its own size, and decoded turns the answer's text back into an
    // image, so the size checks prove every key carries its own file.
    ASSERT_TRUE(writePng(pathOf(QStringLiteral("brand.png")), 5, 3));
    ASSERT_TRUE(writePng(pathOf(QStringLiteral("device.png")), 7, 4));
    product.name = QStringLiteral("pelorin-pen");
    product.brandImage = pathOf(QStringLiteral("brand.png"));
    product.productImage = pathOf(QStringLiteral("device.png"));
    // A path to no file gives an empty string, not an error.
    product.aiChatImage = pathOf(QStringLiteral("missing.png"));
    // A buttons text that parses as a JSON array goes into the answer as an array, here with two
    // entries.
    product.buttons = QStringLiteral("[{\"id\":1},{\"id\":2}]");
    product.telephone = QStringLiteral("123");
    // With no e-mail on the product, the contact address from the app config fills emailAddress.
    config().setValue(QLatin1String(ServiceSettings::ContactAddressKey),
                      QStringLiteral("help@example.test"));
    useDevice();

    const RestfulResult result = call(QStringLiteral("device/productInfo"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("执行成功"));
    const QJsonObject info = dataObject(result);
    EXPECT_EQ(decoded(info.value(QStringLiteral("brandImage")).toString()).size(), QSize(5, 3));
    EXPECT_EQ(decoded(info.value(QStringLiteral("productImage")).toString()).size(), QSize(7, 4));
    EXPECT_EQ(info.value(QStringLiteral("aiChatImage")).toString(), QString());
    EXPECT_EQ(info.value(QStringLiteral("buttons")).toArray().size(), 2);
    EXPECT_EQ(info.value(QStringLiteral("name")).toString(), QStringLiteral("pelorin-pen"));
    // Both name and device carry the product's name.
    EXPECT_EQ(info.value(QStringLiteral("device")).toString(), QStringLiteral("pelorin-pen"));
    EXPECT_EQ(info.value(QStringLiteral("emailAddress")).toString(),
              QStringLiteral("help@example.test"));
    EXPECT_FALSE(info.contains(QStringLiteral("copyRight")));
    EXPECT_EQ(info.value(QStringLiteral("telephone")).toString(), QStringLiteral("123"));
    EXPECT_EQ(info.value(QStringLiteral("isFirstOpened")), QJsonValue(true));

    // A product's own address wins; a "buttons" text that is no array stays text.
    product.emailAddress = QStringLiteral("own@example.test");
    product.copyRight = QStringLiteral("(c)");
    product.buttons = QStringLiteral("not json");
    // The log is cleared so the warning count below counts only this call.
    testsupport::LogCapture::instance().clear();
    const QJsonObject second = dataObject(call(QStringLiteral("device/productInfo")));
    EXPECT_EQ(second.value(QStringLiteral("emailAddress")).toString(),
              QStringLiteral("own@example.test"));
    EXPECT_EQ(second.value(QStringLiteral("copyRight")).toString(), QStringLiteral("(c)"));
    EXPECT_EQ(second.value(QStringLiteral("buttons")).toString(), QStringLiteral("not json"));
    // Exactly one warning is logged for the buttons text that is not an array.
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("buttons Failed to convert to QJsonArray."),
                            QsLogging::WarnLevel)
                  .size(),
              1);
}

TEST_F(ProductQueries, GuideInfoAndFirstRunFlag) {
    useDevice();
    // The request is called as "guideiInfo", while the answer's request field echoes "GuideiInfo"
    // with a capital G.
    RestfulResult guide = call(QStringLiteral("device/guideiInfo"));
    EXPECT_EQ(guide.request, QStringLiteral("device/GuideiInfo"));
    // With no guide picture the data is an empty object text.
    EXPECT_EQ(guide.data, QStringLiteral("{}"));

    ASSERT_TRUE(writePng(pathOf(QStringLiteral("guide.png")), 2, 6));
    product.productMImage = pathOf(QStringLiteral("guide.png"));
    guide = call(QStringLiteral("device/guideiInfo"));
    const QJsonObject images = dataObject(guide);
    // With a picture the object holds that one key only.
    EXPECT_EQ(images.keys(), QStringList{QStringLiteral("productMImage")});
    EXPECT_EQ(decoded(images.value(QStringLiteral("productMImage")).toString()).size(),
              QSize(2, 6));

    // The flag comes from the app config, which SetUp set to true; app/guideIsOpened turns it
    // false.
    EXPECT_EQ(call(QStringLiteral("device/getIsFirstOpenedStatus")).data,
              QStringLiteral("{\"isFirstOpened\":true}"));
    call(QStringLiteral("app/guideIsOpened"));
    EXPECT_EQ(call(QStringLiteral("device/getIsFirstOpenedStatus")).data,
              QStringLiteral("{\"isFirstOpened\":false}"));
}

TEST_F(ProductQueries, RefusedConsentIsStoredPostedAndStillOpensTheDevice) {
    testhttp::HttpFixture backend;
    // Every backend request gets a reply with resp_code "0", so the consent post succeeds.
    backend.server.setHandler([](const testhttp::RecordedRequest&) {
        return testhttp::ScriptedReply::text("{\"resp_code\":\"0\",\"resp_msg\":\"ok\"}");
    });
    DeviceContext* context = useDevice();
    testsupport::MainWindowCalls window;
    // The consent query acts only while a privacy context is pending, as the next case shows.
    window.setPendingPrivacyContext(context);

    const RestfulResult result = call(QStringLiteral("device/setPrivateEnableStatus"),
                                      {{QStringLiteral("privateStatus"), QStringLiteral("FALSE")}});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("执行成功"));
    EXPECT_EQ(result.data, QStringLiteral("{}"));
    // Even a refusal hides the window and passes the context to deviceAuthorized, in this order,
    // with quitApplication called with false between them.
    EXPECT_EQ(window.texts(), (QStringList{QStringLiteral("hidePrivacyWindow(true)"),
                                           QStringLiteral("quitApplication(false)"),
                                           QStringLiteral("deviceAuthorized(DeviceContext*)")}));
    EXPECT_EQ(window.calls("deviceAuthorized").at(0).arg<DeviceContext*>(0), context);
    // The consent is stored per model code, and 3001 is the fixture device's model.
    EXPECT_EQ(config().readConsentPrivate(3001), 0);
    // Reading the settings file itself checks that the value reached disk under this key, not only
    // the config in memory.
    QSettings stored(config().settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("/UserSetting/model-3001-isConsentPrivate")).toInt(), 0);

    // The post is sent without blocking the query, so the test waits for the request to arrive.
    ASSERT_TRUE(backend.waitForRequests(1));
    EXPECT_TRUE(backend.last().path().endsWith("api-product/generic/updateDevice"));
    EXPECT_EQ(backend.lastJson(), (QJsonObject{{QStringLiteral("privacyStatus"), 0},
                                               {QStringLiteral("sn"), QStringLiteral("SN-0042")}}));
    // The success line is logged only after the backend's reply, so the test polls for it.
    ASSERT_TRUE(testsupport::waitUntil([] {
        return !testsupport::LogCapture::instance()
                    .matching(QStringLiteral("设置用户隐私协议成功，sn"))
                    .filter(QStringLiteral("SN-0042"))
                    .isEmpty();
    }));
}

TEST_F(ProductQueries, ConsentQueryWithoutWhatItNeeds) {
    testhttp::HttpFixture backend;
    DeviceContext* context = useDevice();
    // A model of its own: the settings file outlives the cases.
    context->device->setModelCode(3002);
    testsupport::MainWindowCalls window;

    // No pending context: nothing at all.
    RestfulResult result = call(QStringLiteral("device/setPrivateEnableStatus"),
                                {{QStringLiteral("privateStatus"), QStringLiteral("1")}});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.data, QString());

    window.setPendingPrivacyContext(context);
    // A null parameter map and an empty map both fail with code 1, but only once a context is
    // pending.
    result = call(QStringLiteral("device/setPrivateEnableStatus"), nullptr);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("请求没有参数"));
    result = call(QStringLiteral("device/setPrivateEnableStatus"), {});
    EXPECT_EQ(result.code, 1);

    // Parameters without privateStatus succeed with "{}" yet call nothing on the window and store
    // nothing; -1 means no consent was ever stored.
    result = call(QStringLiteral("device/setPrivateEnableStatus"),
                  {{QStringLiteral("other"), QStringLiteral("1")}});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.data, QStringLiteral("{}"));
    EXPECT_TRUE(window.calls().isEmpty());
    EXPECT_EQ(config().readConsentPrivate(3002), -1);

    // Consent given: stored as 1, no quit.
    result = call(QStringLiteral("device/setPrivateEnableStatus"),
                  {{QStringLiteral("privateStatus"), QStringLiteral("yes")}});
    // Consent adds no quitApplication call; only the hide and authorized calls are made.
    EXPECT_EQ(window.texts(), (QStringList{QStringLiteral("hidePrivacyWindow(true)"),
                                           QStringLiteral("deviceAuthorized(DeviceContext*)")}));
    EXPECT_EQ(config().readConsentPrivate(3002), 1);
    ASSERT_TRUE(backend.waitForRequests(1));
    EXPECT_EQ(backend.lastJson().value(QStringLiteral("privacyStatus")).toInt(), 1);
    // Exactly one request reached the backend, so none of the earlier calls in this case posted
    // anything.
    EXPECT_EQ(backend.server.requests.size(), 1);
}

} // namespace
