/*
 * Checks MainClientV2 against a local recording HTTP server. Each operation is invoked, the
 * interceptor it returns is classified by concrete type, and the request that reached the wire is
 * compared by verb, path, query, Authorization header and body. SetUp points the service settings
 * at the fixture and pins the client's clock and uuid hooks, so signatures, timestamps and session
 * ids are reproducible. It also installs a handler that answers every request with a success
 * envelope. TestDevice places device contexts in RunEnv for operations that look devices up.
 * Further tests cover refusals that send nothing, path-segment escaping, request signing, token
 * fallbacks, log redaction and localized failure messages.
 */
#include "support/HttpFixture.h"
#include "support/LogCapture.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/ServiceSettings.h"
#include "logic/client/UserVO.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/http/ArrayInterceptor.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/UpgradeHelper.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <memory>

using namespace HttpRequest;
using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

using Query = QList<QPair<QString, QString>>;

// OAuth client credential. Tests expect it after "Basic " in the Authorization header and also
// check that it never appears in the captured log.
const QString kCredential = QStringLiteral("Y2tmEP81XEiuMcAjD8GewX==");
// Authorization value expected on user-authenticated calls; SetUp stores the token part as the
// app's access token.
const QString kBearer = QStringLiteral("bearer user-bearer-token");
// Value returned by the client's clock hook, in milliseconds. Chat translation shows it truncated
// to seconds ("1700000000"), while the device login sign carries all 13 digits.
const qint64 kNowMs = 1700000000123;
// Value returned by the uuid hook; the traceId expected in the chat translation body is this value
// without its braces.
const char* const kUuid = "{12345678-1234-4234-9234-123456789abc}";

// Checks are tried in order and the first match wins. A null pointer gives "none" and an unlisted
// type gives "other", so a table row can tell a refused call from an unexpected interceptor type.
QString kindOf(IHttpInterceptor* interceptor) {
    if (!interceptor)
        return QStringLiteral("none");
    if (dynamic_cast<RawHttpInterceptor*>(interceptor))
        return QStringLiteral("Raw");
    if (dynamic_cast<DefaultHttpInterceptor*>(interceptor))
        return QStringLiteral("Default");
    if (dynamic_cast<DataInterceptor<AudioRecordVO>*>(interceptor))
        return QStringLiteral("Data<AudioRecordVO>");
    if (dynamic_cast<DataInterceptor<UserVO>*>(interceptor))
        return QStringLiteral("Data<UserVO>");
    if (dynamic_cast<ArrayInterceptor<AudioRecordVO>*>(interceptor))
        return QStringLiteral("Array<AudioRecordVO>");
    return QStringLiteral("other");
}

/// A context as device discovery leaves it, registered in the run environment under its key.
struct TestDevice {
    // Without bluetooth, vid and pid are set on both the hardware info and the identification.
    // With bluetooth, the identification carries a uuid instead, the hardware ids are zeroed and a
    // MAC address is set. These are the two shapes the device login bodies are expected to
    // reflect.
    explicit TestDevice(const QString& key, bool bluetooth = false) {
        context.device = new DeviceHardwareInfo();
        context.device->key = key;
        context.device->serialNumber = QStringLiteral("SN-") + key;
        context.device->name = QStringLiteral("Pointer Pro");
        context.device->model = 31;
        context.device->vendorId = 0x46d;
        context.device->productId = 0xc52b;
        if (bluetooth) {
            ident.uuid = QStringLiteral("{0000fee0-0000-1000-8000-00805f9b34fb}");
            context.device->vendorId = 0;
            context.device->productId = 0;
            context.device->address = QStringLiteral("AA:BB:CC:DD:EE:FF");
        } else {
            ident.vid = 0x46d;
            ident.pid = 0xc52b;
        }
        // The context points at this object's own ident member, so the pair stays consistent only
        // while the TestDevice stays where it was built.
        context.deviceIdent = &ident;
    }
    // Only tests that need the client to find the context by key call this; the others hand the
    // context to the client directly.
    void registerInRunEnv() {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context.device->key, &context);
    }
    // Removal by key also runs for devices that were never registered. Destroying a registered
    // TestDevice is how a test simulates the device leaving.
    ~TestDevice() {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.remove(context.device->key);
    }

    DeviceIdentification ident;
    DeviceContext context;
};

class MainClientV2Test : public ::testing::Test {
protected:
    // Clearing the log first means per-test log assertions see only this test's lines. The chat
    // bot and update info URLs both go to the fixture, so those calls are recorded too.
    void SetUp() override {
        LogCapture::instance().clear();
        AppConfig& config = Configurations::get()->appConfig;
        config.language = QStringLiteral("cn");
        config.accessToken = QStringLiteral("user-bearer-token");
        config.setValue(QLatin1String(ServiceSettings::OAuthClientCredentialKey), kCredential);
        config.setValue(QLatin1String(ServiceSettings::ChatBotUrlKey), fixture.origin());
        config.setValue(QLatin1String(ServiceSettings::UpdateInfoUrlKey), fixture.origin());
        // The client is built after the settings are written, because it captures its base address
        // at construction, as BaseIsFrozenAtConstruction shows.
        client = std::make_unique<MainClientV2>();
        client->clock = [] { return kNowMs; };
        client->uuid = [] { return QUuid(QString::fromLatin1(kUuid)); };
        // Default reply for every request: a success envelope with code "0". Tests needing another
        // reply queue it, and the queued reply is served first.
        fixture.server.setHandler(
            [](const RecordedRequest&) { return ScriptedReply::text(HttpFixture::envelope("0")); });
    }
    // Restores the language that VerificationCodeFailures changes. Clears currentDevice because
    // RemoveBySerial points it at a context that is destroyed when that test ends.
    void TearDown() override {
        Configurations::get()->appConfig.language = QStringLiteral("cn");
        RunEnv::currentDevice = nullptr;
    }

    /// Runs one operation and returns the request it put on the wire.
    RecordedRequest send(const std::function<IHttpInterceptor*()>& operation,
                         QString* kind = nullptr) {
        // Counting first lets the wait for before + 1 observe this operation's own request rather
        // than one left from an earlier step.
        const int before = fixture.server.requests.size();
        IHttpInterceptor* interceptor = operation();
        if (kind)
            *kind = kindOf(interceptor);
        // On timeout an empty RecordedRequest comes back, so the caller's expectations fail
        // instead of reading a stale request.
        if (!fixture.waitForRequests(before + 1))
            return RecordedRequest();
        return fixture.last();
    }

    /// The request count after the event loop has had time to send anything pending.
    int settledRequestCount() {
        // The predicate is never true, so this always waits the full 200 ms, giving any queued
        // request time to arrive before counting.
        testsupport::waitUntil([] { return false; }, 200);
        return fixture.server.requests.size();
    }

    HttpFixture fixture;
    std::unique_ptr<MainClientV2> client;
};

struct OperationCase {
    const char* name;
    std::function<IHttpInterceptor*(MainClientV2&)> call;
    // Expected kindOf result for the returned interceptor.
    const char* kind;
    const char* method;
    // Exact path. A "//" appears where the client joins the base captured at construction; a
    // single slash where it uses the root read per call.
    const char* path;
    // Compared as an ordered list, so both names and their order must match.
    Query query;
    /// The exact "Authorization" value; null: the header must be absent.
    QString authorization;
    /// "json", "form" or "" (no body).
    const char* bodyForm;
    // Expected body object, used only when bodyForm is "json".
    QJsonObject json;
    // Expected body after percent-decoding, used only when bodyForm is "form".
    QByteArray form;
};

TEST_F(MainClientV2Test, EachOperationSendsItsVerbPathQueryHeadersAndBody) {
    const QString basic = QStringLiteral("Basic ") + kCredential;
    // Session id expected in chat translation: the clock value formatted in local time to the
    // second.
    const QString sessionId =
        QDateTime::fromMSecsSinceEpoch(kNowMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString traceId = QStringLiteral("12345678-1234-4234-9234-123456789abc");
    QMap<QString, QVariant> record;
    // The content mixes &, =, %, + and a space to show the JSON body carries text unchanged rather
    // than form-encoded. The integer duration 5 is expected to arrive as the string "5".
    record.insert(QStringLiteral("content"), QStringLiteral("a&b=c 100% +x"));
    record.insert(QStringLiteral("duration"), 5);

    // Compare firmware with version -1 drops the firmwareVersion query item entirely rather than
    // sending "-1".
    const OperationCase cases[] = {
        {"release status by vid and pid",
         [](MainClientV2& c) { return c.queryProductReleaseStatus(0x46d, 0xc52b, 3, QString()); },
         "Default",
         "GET",
         "/api//api-product/customerProduct/productReleaseStatus",
         {{"model", "3"}, {"vid", "0x046d"}, {"pid", "0xc52b"}, {"type", "0"}},
         kBearer,
         "",
         {},
         {}},
        {"release status by uuid",
         [](MainClientV2& c) {
             // A non-empty uuid replaces vid and pid and sets type 1. With an empty uuid, vid and
             // pid are sent as four-digit lowercase hex with type 0, so 0x46d becomes "0x046d".
             return c.queryProductReleaseStatus(1, 2, 3, QStringLiteral("u-1"));
         },
         "Default",
         "GET",
         "/api//api-product/customerProduct/productReleaseStatus",
         {{"model", "3"}, {"uuid", "u-1"}, {"type", "1"}},
         kBearer,
         "",
         {},
         {}},
        {"check token",
         [](MainClientV2& c) { return c.checkToken(QStringLiteral("t1")); },
         "Raw",
         "POST",
         "/api//api-uaa/oauth/check_token",
         {{"token", "t1"}},
         basic,
         "",
         {},
         {}},
        {"password login",
         [](MainClientV2& c) {
             // The password travels as a query item, so "p&w" must come back as one value rather
             // than split at the ampersand.
             return c.loginByPassword(QStringLiteral("13800000000"), QStringLiteral("p&w"));
         },
         "Raw",
         "POST",
         "/api//oauth/token",
         {{"grant_type", "mobile_password2"}, {"mobile", "13800000000"}, {"password", "p&w"}},
         basic,
         "",
         {},
         {}},
        {"refresh token",
         [](MainClientV2& c) { return c.refreshToken(QStringLiteral("r1")); },
         "Raw",
         "POST",
         "/api//oauth/token",
         {{"grant_type", "refresh_token"}, {"refresh_token", "r1"}},
         basic,
         "",
         {},
         {}},
        {"remove device by serial",
         [](MainClientV2& c) { return c.removeDeviceBySn(QStringLiteral("SN1")); },
         "Raw",
         "DELETE",
         "/api/api-product/device/removeBySn/SN1",
         {},
         kBearer,
         "",
         {},
         {}},
        {"compare firmware version",
         [](MainClientV2& c) { return c.compareFirmwareVersion(7, 12); },
         "Raw",
         "GET",
         "/api/api-product/firmwareManagement/compareVersion",
         {{"model", "7"}, {"firmwareVersion", "12"}},
         kBearer,
         "",
         {},
         {}},
        {"compare firmware without a version",
         [](MainClientV2& c) { return c.compareFirmwareVersion(7, -1); },
         "Raw",
         "GET",
         "/api/api-product/firmwareManagement/compareVersion",
         {{"model", "7"}},
         kBearer,
         "",
         {},
         {}},
        {"privacy status",
         [](MainClientV2& c) { return c.queryPrivacyStatus("SN1"); },
         "Raw",
         "GET",
         "/api/api-product/generic/privacyStatus",
         {{"sn", "SN1"}},
         kBearer,
         "",
         {},
         {}},
        {"privacy update",
         [](MainClientV2& c) { return c.updateDevicePrivacy(QStringLiteral("SN1"), true); },
         "Raw",
         "POST",
         "/api/api-product/generic/updateDevice",
         {},
         kBearer,
         "json",
         {{"sn", "SN1"}, {"privacyStatus", 1}},
         {}},
        {"privacy update off",
         [](MainClientV2& c) { return c.updateDevicePrivacy(QStringLiteral("SN1"), false); },
         "Raw",
         "POST",
         "/api/api-product/generic/updateDevice",
         {},
         kBearer,
         "json",
         {{"sn", "SN1"}, {"privacyStatus", 0}},
         {}},
        {"delete record",
         [](MainClientV2& c) { return c.deleteRecord(QStringLiteral("r7")); },
         "Default",
         "DELETE",
         "/api/api-product/irecordShare/r7",
         {},
         kBearer,
         "",
         {},
         {}},
        {"upload record without a login device",
         [record](MainClientV2& c) { return c.uploadRecord(record); },
         "Data<AudioRecordVO>",
         "POST",
         "/api/api-product/irecordShare/editiorSaveRecord",
         {},
         QString(),
         "json",
         {{"content", "a&b=c 100% +x"}, {"duration", "5"}},
         {}},
        {"chat translation",
         [](MainClientV2& c) {
             // No Authorization header; the api key goes in the query. The timestamp is the clock
             // in whole seconds, and a "ja" target sends the content unwrapped.
             return c.chatTranslate(QStringLiteral("hello"), QStringLiteral("en"),
                                    QStringLiteral("ja"), QStringLiteral("key1"),
                                    QStringLiteral("secret1"));
         },
         "Raw",
         "POST",
         "/csrobot/cschannels/openapi/chat/bizDialog",
         {{"apiKey", "key1"}},
         QString(),
         "json",
         {{"traceId", traceId},
          {"timestamp", "1700000000"},
          {"stream", false},
          {"content", "hello"},
          {"promptName", "Work_Translation"},
          {"sessionId", sessionId},
          {"showPluginResult", false}},
         {}},
        {"update information",
         [](MainClientV2& c) { return c.checkUpdateInfo(QStringLiteral("1.2.3")); },
         "Raw",
         "POST",
         "/getUpdateInfo",
         {},
         kBearer,
         "json",
         {{"action", "checkVersion"},
          {"appid", "Pelorin-H5-MorvaneTavrel-Destop"},
          {"appVersion", "1.2.3"},
          {"OS", "Windows"}},
         {}},
        {"delete record by id",
         [](MainClientV2& c) { return c.deleteRecordById(QStringLiteral("9")); },
         "Default",
         "POST",
         "/api/deleteRecord",
         {},
         kBearer,
         "form",
         {},
         "id=9"},
        {"record share key",
         [](MainClientV2& c) { return c.generateRecordShareKey(42); },
         "Default",
         "GET",
         "/api/generateRecordShareKey",
         {{"id", "42"}},
         kBearer,
         "",
         {},
         {}},
        {"mail verify code",
         [](MainClientV2& c) { return c.sendMailVerifyCode(QStringLiteral("ab@cd")); },
         "Default",
         "POST",
         "/api/mailVerifyCode",
         {},
         kBearer,
         "form",
         {},
         "account=ab@cd"},
        {"login verify code for a known user",
         [](MainClientV2& c) { return c.getLoginVerifyCode(QStringLiteral("138"), false); },
         "Default",
         "POST",
         "/api/getLoginVerifyCode.json",
         {},
         kBearer,
         "form",
         {},
         "mark=update&phone=138&country=86"},
        {"login verify code while registering",
         [](MainClientV2& c) { return c.getLoginVerifyCode(QStringLiteral("138"), true); },
         "Default",
         "POST",
         "/api/getLoginVerifyCode.json",
         {},
         kBearer,
         "form",
         {},
         "phone=138&country=86"},
        {"records of a user",
         [](MainClientV2& c) { return c.getRecords(QStringLiteral("u1")); },
         "Array<AudioRecordVO>",
         "GET",
         "/api//pelorin-center/irecordShare/getRecords",
         {{"userId", "u1"}},
         QString(),
         "",
         {},
         {}},
        {"usage limits",
         [](MainClientV2& c) {
             // Both identifiers travel in the query of a GET, with no body.
             return c.queryApiLimits(QStringLiteral("SN1"), QStringLiteral("1,2"));
         },
         "Raw",
         "GET",
         "/api/api-product/statistics/checkUsage",
         {{"sn", "SN1"}, {"engines", "1,2"}},
         kBearer,
         "",
         {},
         {}},
        {"user information",
         [](MainClientV2& c) { return c.getUserInfo(QStringLiteral("u1")); },
         "Default",
         "POST",
         "/api/getUserInfo",
         {},
         kBearer,
         "json",
         {{"userid", "u1"}},
         {}},
        {"register without account",
         [](MainClientV2& c) {
             // With an empty account the phone is sent and the account field is left out.
             return c.registerAndModifyPwd(QString(), QStringLiteral("138"), QStringLiteral("c1"),
                                           QStringLiteral("p1"), QStringLiteral("m1"));
         },
         "Data<UserVO>",
         "POST",
         "/api/registerAndModifyPwd",
         {},
         QString(),
         "form",
         {},
         "phone=138&code=c1&password=p1&mark=m1"},
        {"register with account",
         [](MainClientV2& c) {
             // With an account given the phone field is omitted, even though the code, password
             // and mark stay the same.
             return c.registerAndModifyPwd(QStringLiteral("acc"), QString(), QStringLiteral("c1"),
                                           QStringLiteral("p1"), QStringLiteral("m1"));
         },
         "Data<UserVO>",
         "POST",
         "/api/registerAndModifyPwd",
         {},
         QString(),
         "form",
         {},
         "account=acc&code=c1&password=p1&mark=m1"},
        {"mail password reset",
         [](MainClientV2& c) {
             // Same Data<UserVO> handling as registration, but only account, code and password are
             // sent.
             return c.mailForgetPwd(QStringLiteral("acc"), QStringLiteral("c1"),
                                    QStringLiteral("p1"));
         },
         "Data<UserVO>",
         "POST",
         "/api/mailForgetPwd",
         {},
         QString(),
         "form",
         {},
         "account=acc&code=c1&password=p1"},
        {"usage statistics",
         [](MainClientV2& c) {
             // The total is expected as a JSON number, while the other fields are strings.
             return c.uploadApiStatistic(QStringLiteral("t"), QStringLiteral("SN1"), 5,
                                         QStringLiteral("e"));
         },
         "Raw",
         "POST",
         "/api/api-product/statistics/save",
         {},
         kBearer,
         "json",
         {{"token", "t"}, {"sn", "SN1"}, {"total", 5}, {"engines", "e"}},
         {}},
    };

    for (const OperationCase& c : cases) {
        // Names the failing row in any expectation message, since all rows share one loop.
        SCOPED_TRACE(c.name);
        QString kind;
        const RecordedRequest request = send([&] { return c.call(*client); }, &kind);
        EXPECT_EQ(kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(request.method, QByteArray(c.method));
        EXPECT_EQ(request.path(), QByteArray(c.path));
        EXPECT_EQ(request.queryItems(), c.query);
        // A null authorization means the header must be absent; isEmpty also accepts a header
        // present with an empty value.
        if (c.authorization.isNull()) {
            EXPECT_TRUE(request.header("Authorization").isEmpty())
                << request.header("Authorization").constData();
        } else {
            EXPECT_EQ(request.header("Authorization"), c.authorization.toUtf8());
        }
        const QByteArray form(c.bodyForm);
        if (form == "json") {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
            // Compared as parsed objects, so key order and whitespace in the body do not matter.
            EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), c.json)
                << request.body.constData();
        } else if (form == "form") {
            EXPECT_EQ(request.header("Content-Type"),
                      QByteArray("application/x-www-form-urlencoded"));
            // Compared after percent-decoding, so "ab@cd" matches whether or not @ was encoded;
            // the field order still has to match.
            EXPECT_EQ(QUrl::fromPercentEncoding(request.body), QString::fromUtf8(c.form));
        } else {
            EXPECT_TRUE(request.body.isEmpty()) << request.body.constData();
        }
    }
}

TEST_F(MainClientV2Test, DeviceLoginDescribesUsbAndBluetoothDevices) {
    TestDevice usb(QStringLiteral("usb-1"));
    TestDevice ble(QStringLiteral("ble-1"), true);
    // Version the client is expected to copy into the login body.
    const QString version = UpgradeHelper::instance()->currentVersion();
    // Sign expected in the body: the clock value in milliseconds as a decimal string,
    // "1700000000123".
    const QString sign = QString::number(kNowMs);
    const struct {
        const char* name;
        DeviceContext* context;
        QJsonObject body;
    } cases[] = {
        {"USB device sends vid and pid",
         &usb.context,
         {{"sn", "SN-usb-1"},
          {"model", "31"},
          {"vid", "0x046d"},
          {"pid", "0xc52b"},
          {"platform", "Windows"},
          {"product", "Pointer Pro"},
          {"version", version},
          {"category", ""},
          {"sign", sign}}},
        {"Bluetooth device sends uuid and MAC",
         &ble.context,
         {{"sn", "SN-ble-1"},
          {"model", "31"},
          {"uuid", "{0000fee0-0000-1000-8000-00805f9b34fb}"},
          {"bleMac", "AA:BB:CC:DD:EE:FF"},
          {"platform", "Windows"},
          {"product", "Pointer Pro"},
          {"version", version},
          {"category", ""},
          {"sign", sign}}},
    };
    // Neither device is registered in RunEnv, so loginForDevice works from the passed context
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString kind;
        const RecordedRequest request =
            send([&] { return client->loginForDevice(c.context); }, &kind);
        EXPECT_EQ(kind, QStringLiteral("Default"));
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.path(), QByteArray("/api/api-product/device/loginForDevice"));
        EXPECT_EQ(request.header("Authorization"), kBearer.toUtf8());
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), c.body)
            << request.body.constData();
    }
    // loginForDevice logs its URL with this prefix.
    EXPECT_FALSE(LogCapture::instance().matching(QStringLiteral("loginUrl - ")).isEmpty());
}

// Every call here returns null, and the count at the end proves none of them reached the server.
TEST_F(MainClientV2Test, RefusalsSendNothing) {
    // A null context is refused with an error-level log line.
    EXPECT_EQ(client->loginForDevice(nullptr), nullptr);
    EXPECT_FALSE(LogCapture::instance()
                     .matching(QStringLiteral("设备上下文为空!"), QsLogging::ErrorLevel)
                     .isEmpty());
    // An empty serial falls back to the current device, which SetUp leaves unset, so there is
    // nothing to remove.
    EXPECT_EQ(client->removeDeviceBySn(QString()), nullptr) << "no serial and no current device";
    // ".." is refused outright. Segment escaping keeps dots as they are, as OutsideText shows, so
    // a bare ".." segment would still climb a level.
    EXPECT_EQ(client->removeDeviceBySn(QStringLiteral("..")), nullptr);
    EXPECT_EQ(client->deleteRecord(QStringLiteral("..")), nullptr);
    EXPECT_EQ(client->deleteRecord(QString()), nullptr);

    // Not registered, since updateDeviceToken receives the context directly.
    TestDevice device(QStringLiteral("dev"));
    const struct {
        const char* name;
        const char* token;
        const char* authId;
        const char* customId;
        bool sends;
    } cases[] = {
        {"token and auth id, no account id yet", "dt", "aid", "", true},
        {"account id already known", "dt", "aid", "known", false},
        {"no device token", "", "aid", "", false},
        {"no auth id", "dt", "", "", false},
    };
    // A request is sent only when the token and auth id are both non-empty and no account id is
    // known yet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.context.setToken(QString::fromLatin1(c.token));
        device.context.authId = QString::fromLatin1(c.authId);
        device.context.customId = QString::fromLatin1(c.customId);
        // Refusals return null at once, so there is no request to wait for.
        if (!c.sends) {
            EXPECT_EQ(client->updateDeviceToken(&device.context), nullptr);
            continue;
        }
        QString kind;
        const RecordedRequest request =
            send([&] { return client->updateDeviceToken(&device.context); }, &kind);
        EXPECT_EQ(kind, QStringLiteral("Raw"));
        EXPECT_EQ(request.path(), QByteArray("/api//api-product/device/updateByDeviceToken"));
        EXPECT_EQ(request.header("Authorization"), kBearer.toUtf8());
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
                  QJsonObject({{"deviceToken", "dt"}, {"oauthId", "aid"}}));
    }
    EXPECT_EQ(client->updateDeviceToken(nullptr), nullptr);
    // Only the first row sends. The settled wait gives a late request from any refused call time
    // to show up in the count.
    EXPECT_EQ(settledRequestCount(), 1);
}

TEST_F(MainClientV2Test, RemoveBySerialFallsBackToTheCurrentDevice) {
    TestDevice device(QStringLiteral("cur"));
    // With an empty serial, the serial comes from this context's hardware info, "SN-cur".
    RunEnv::currentDevice = &device.context;
    const RecordedRequest request = send([&] { return client->removeDeviceBySn(QString()); });
    EXPECT_EQ(request.method, QByteArray("DELETE"));
    EXPECT_EQ(request.path(), QByteArray("/api/api-product/device/removeBySn/SN-cur"));
}

// The id is percent-encoded as a single path segment, so "/", "?", "#" and "=" cannot split the
// path or start a query or fragment. Letters, digits, "-", "_" and "." are kept.
TEST_F(MainClientV2Test, OutsideTextStaysInsideItsPathSegment) {
    const struct {
        const char* name;
        std::function<IHttpInterceptor*(MainClientV2&)> call;
        const char* path;
    } cases[] = {
        {"serial with a slash",
         [](MainClientV2& c) { return c.removeDeviceBySn(QStringLiteral("a/b")); },
         "/api/api-product/device/removeBySn/a%2Fb"},
        {"serial with a query mark and a climb",
         [](MainClientV2& c) { return c.removeDeviceBySn(QStringLiteral("../x?y#z")); },
         "/api/api-product/device/removeBySn/..%2Fx%3Fy%23z"},
        {"plain serial unchanged",
         [](MainClientV2& c) { return c.removeDeviceBySn(QStringLiteral("PX-01_a.b")); },
         "/api/api-product/device/removeBySn/PX-01_a.b"},
        {"record id with a slash and a query",
         [](MainClientV2& c) { return c.deleteRecord(QStringLiteral("7/../all?x=1")); },
         "/api/api-product/irecordShare/7%2F..%2Fall%3Fx%3D1"},
        {"plain record id unchanged",
         [](MainClientV2& c) { return c.deleteRecord(QStringLiteral("1735")); },
         "/api/api-product/irecordShare/1735"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordedRequest request = send([&] { return c.call(*client); });
        EXPECT_EQ(request.method, QByteArray("DELETE"));
        EXPECT_EQ(request.path(), QByteArray(c.path));
        // An empty raw query proves the "?" stayed encoded inside the path.
        EXPECT_TRUE(request.rawQuery().isEmpty());
    }
}

TEST_F(MainClientV2Test, BaseIsFrozenAtConstructionWhileRootIsReadPerCall) {
    // Constructed after the client, so only settings read per call see the second server.
    HttpFixture moved; // points the app-server setting at a second server
    // checkToken joins the base captured when the client was built, so it still reaches the first
    // fixture under "/api//".
    send([&] { return client->checkToken(QStringLiteral("t")); });
    ASSERT_EQ(fixture.server.requests.size(), 1);
    EXPECT_EQ(fixture.last().path(), QByteArray("/api//api-uaa/oauth/check_token"));

    // compareFirmwareVersion reads the root on each call, so it goes to the second server.
    client->compareFirmwareVersion(5, 1);
    ASSERT_TRUE(moved.waitForRequests(1));
    EXPECT_EQ(moved.last().path(),
              QByteArray("/api/api-product/firmwareManagement/compareVersion"));
    // The first fixture still holds only the checkToken request.
    EXPECT_EQ(fixture.server.requests.size(), 1);
}

TEST_F(MainClientV2Test, ChatTranslationSignsAndPromptsByTarget) {
    // "zh" and "en" targets wrap the content in a fixed Chinese translation instruction; any other
    // target sends the content bare.
    const struct {
        const char* to;
        QString content;
    } cases[] = {
        {"zh", QStringLiteral("我提供英文，你帮我翻译成中文，翻译内容是: hello")},
        {"en", QStringLiteral("我提供中文，你帮我翻译成英文。翻译内容是: hello")},
        {"ja", QStringLiteral("hello")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const RecordedRequest request = send([&] {
            return client->chatTranslate(QStringLiteral("hello"), QStringLiteral("x"),
                                         QString::fromLatin1(c.to), QStringLiteral("key1"),
                                         QStringLiteral("secret1"));
        });
        // SHA-256 of "key1-secret1-12345678-1234-4234-9234-123456789abc-1700000000".
        EXPECT_EQ(request.header("App-Sign"),
                  QByteArray("5efafe1ef79df6d4224e882cb47f68fed5f633740104eb840e7f8869d2e4cee0"));
        // Stricter than the emptiness check: the header must not be present at all.
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("content").toString(),
                  c.content);
    }

    // Moving the clock by one second changes the timestamp inside the signed string. The signature
    // must change and still be 64 hex characters, the length of a SHA-256 digest.
    client->clock = [] { return kNowMs + 1000; };
    const RecordedRequest later = send([&] {
        return client->chatTranslate(QStringLiteral("hello"), QStringLiteral("x"),
                                     QStringLiteral("ja"), QStringLiteral("key1"),
                                     QStringLiteral("secret1"));
    });
    EXPECT_NE(later.header("App-Sign"),
              QByteArray("5efafe1ef79df6d4224e882cb47f68fed5f633740104eb840e7f8869d2e4cee0"));
    EXPECT_EQ(later.header("App-Sign").size(), 64);
}

TEST_F(MainClientV2Test, RecordUploadTakesTheLoginDeviceTokenWhileTheDeviceIsThere) {
    auto device = std::make_unique<TestDevice>(QStringLiteral("rec"));
    device->context.setToken(QStringLiteral("device-token-1"));
    device->registerInRunEnv();
    // Logging in with a registered context makes it the login device whose token uploadRecord
    // uses.
    send([&] { return client->loginForDevice(&device->context); });

    QMap<QString, QVariant> record{{QStringLiteral("title"), QStringLiteral("t")}};
    RecordedRequest upload = send([&] { return client->uploadRecord(record); });
    // The device token is sent as the whole Authorization value, without the bearer prefix used
    // for user calls.
    EXPECT_EQ(upload.header("Authorization"), QByteArray("device-token-1"));

    // After the context leaves RunEnv, the upload still goes out, but without Authorization, with
    // an unchanged body and a log line noting the empty token.
    device.reset(); // the device leaves: its context is gone from the run environment
    upload = send([&] { return client->uploadRecord(record); });
    EXPECT_TRUE(upload.header("Authorization").isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(upload.body).object(), QJsonObject({{"title", "t"}}));
    EXPECT_FALSE(LogCapture::instance()
                     .matching(QStringLiteral("uploadRecord operate Token is empty"))
                     .isEmpty());
}

TEST_F(MainClientV2Test, RecordUploadHandsTheSavedRecordToSuccess) {
    // A queued reply is served before the default handler; its data object is what success should
    // receive.
    fixture.server.queueReply(
        ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"r9","title":"t","userid":4})")));
    AudioRecordVO saved;
    bool done = false;
    // success receives the parsed record: the string id "r9" and the integer userid 4 must both
    // come through.
    client->uploadRecord({{QStringLiteral("title"), QStringLiteral("t")}})
        ->success([&](const Response&, const AudioRecordVO& record) { saved = record; })
        ->complete([&] { done = true; });
    // complete fires after success, so waiting on it means saved is already filled.
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_EQ(saved.id, QStringLiteral("r9"));
    EXPECT_EQ(saved.userid, 4);
}

TEST_F(MainClientV2Test, FailedPasswordLoginKeepsSecretsOutOfTheLog) {
    // A 400 reply whose body echoes a token and the password, to check that none of it is written
    // to the log.
    fixture.server.queueReply(ScriptedReply::text(
        R"({"error":"invalid_grant","access_token":"leaked-token-value","password":"pw-S3cret"})",
        400));
    QString failure;
    bool done = false;
    client->loginByPassword(QStringLiteral("13800000000"), QStringLiteral("pw-S3cret"))
        ->fail([&](const QString& body, int) { failure = body; })
        ->complete([&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_TRUE(failure.contains(QStringLiteral("invalid_grant")));
    // Confirms the password really went out in the query, so its absence from the log is
    // meaningful.
    ASSERT_EQ(fixture.last().queryValue(QStringLiteral("password")), QStringLiteral("pw-S3cret"));
    const QStringList lines = LogCapture::instance().lines();
    // A non-empty log means the absence checks below test actual logging rather than silence.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& secret : {QStringLiteral("pw-S3cret"), QStringLiteral("leaked-token-value"),
                                  QStringLiteral("user-bearer-token"), kCredential}) {
        EXPECT_TRUE(LogCapture::instance().matching(secret).isEmpty())
            << LogCapture::instance().matching(secret).join(QLatin1Char('\n')).toStdString();
    }
}

// For any UI language other than "cn", code 1 maps to a message that depends on registering, and
// other codes map to a generic one. "cn" keeps the server's own message.
TEST_F(MainClientV2Test, VerificationCodeFailuresSpeakTheUsersLanguage) {
    const struct {
        const char* name;
        const char* language;
        bool registering;
        QByteArray rc;
        QString msg;
    } cases[] = {
        {"code 1 for a login", "en", false, "1", QStringLiteral("用户没有注册, 请先注册")},
        {"code 1 while registering", "en", true, "1", QStringLiteral("用户已注册, 请直接登录")},
        {"another code", "en", false, "5", QStringLiteral("错误")},
        {"Chinese UI keeps the server text", "cn", true, "1", QStringLiteral("server")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configurations::get()->appConfig.language = QString::fromLatin1(c.language);
        fixture.server.queueReply(
            ScriptedReply::text(HttpFixture::envelope(c.rc, "\"\"", "server")));
        Response failed;
        int code = 0;
        bool done = false;
        client->getLoginVerifyCode(QStringLiteral("138"), c.registering)
            ->fail([&](const Response& r, int value) {
                failed = r;
                code = value;
            })
            ->complete([&] { done = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        // The int given to fail is the envelope's code, so "5" arrives as 5.
        EXPECT_EQ(code, c.rc.toInt());
        EXPECT_EQ(failed.msg, c.msg);
    }
}

} // namespace
