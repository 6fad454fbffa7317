/*
 * Tests the one-key detection, status-list and error-text queries of Handle_Operation, reaching
 * the first two by name through the IDistributor registry. SetUp installs static detect probes
 * that read this fixture's fields when called and point both server roots at a loopback HttpPeer.
 * Each case therefore only changes a field, a device or a peer answer and then calls the query.
 * The current device and per-device messages are published through RunEnv globals. TearDown resets
 * these globals, the probes and the registry because they outlive the fixture.
 */
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "logic/businessLogic/cefProxy/Handle_Operation.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/RecordingHttpServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

namespace {
/// A loopback HTTP peer: per path a reply body and a "Date" offset, or silence.
class HttpPeer {
public:
    // Scripted reply for one path. dateOffset is in seconds and is added to the current UTC time
    // sent in the Date header. silent tells the server not to answer. badDate sends the unparsable
    // text "soon" in place of a date.
    struct Answer {
        QByteArray body;
        int dateOffset = 0;
        bool silent = false;
        bool badDate = false;
    };

    HttpPeer() {
        server.setHandler([this](const testhttp::RecordedRequest& request) {
            // A path with no scripted answer gets a default Answer from QMap::value: an empty
            // body, the current date and a normal reply.
            const Answer answer = answers.value(QString::fromLatin1(request.target));
            const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(answer.dateOffset);
            const QByteArray dateText =
                answer.badDate
                    ? QByteArray("soon")
                    : QLocale::c()
                          .toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                          .toLatin1();
            testhttp::ScriptedReply reply = testhttp::ScriptedReply::json(answer.body);
            // Prepended to the headers that ScriptedReply::json built.
            reply.headers.prepend({"Date", dateText});
            reply.silent = answer.silent;
            return reply;
        });
    }

    QString root() const { return server.url(); }
    /// How many requests came to `path`.
    int asked(const QString& path) const { return server.count(path.toLatin1()); }
    bool noneAsked() const { return server.requests.isEmpty(); }
    // Clears the recorded requests so that asked and noneAsked count only the next query. The
    // looped cases rely on this.
    void forget() { server.requests.clear(); }

    QMap<QString, Answer> answers;

private:
    testhttp::RecordingHttpServer server;
};

const QString kAppPath = QStringLiteral("/api-product/ipBlack/getClientIpAddress");
const QString kTransferPath = QStringLiteral("/translate/heartbeatDetection");
// Both halves of this reply are varied by the cases: rc is sent as the string "0", and data is an
// IPv4 address.
const QByteArray kAppOk = R"({"rc":"0","data":"203.0.113.7"})";
const QByteArray kTransferOk = R"({"resp_code":"0"})";

class OneKeyDetectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the handler is constructed, so lookups in call() see only entries
        // registered after this point.
        IDistributor::instance().clear();
        m_handler = std::make_unique<Handle_Operation>();
        peer.answers[kAppPath] = {kAppOk};
        peer.answers[kTransferPath] = {kTransferOk};
        install();
    }

    void TearDown() override {
        RunEnv::currentDevice = nullptr;
        RunEnv::deviceMessages.clear();
        // Resets the static probes, because the installed lambdas capture this fixture and would
        // dangle in a later test.
        Handle_Operation::setDetectProbes({});
        IDistributor::instance().clear();
    }

    void install() {
        Handle_Operation::DetectProbes probes;
        // Each probe reads its field when it is called, so a test can change online, muted,
        // inputState or audioService after install without reinstalling.
        probes.online = [this] { return online; };
        probes.appServerRoot = [this] { return peer.root(); };
        probes.transferServerRoot = [this] { return peer.root(); };
        probes.audioServiceRunning = [this] { return audioService; };
        probes.microphonePermitted = [] { return true; };
        probes.microphoneMuted = [this] { return muted; };
        probes.defaultInputState = [this] { return inputState; };
        // Auto-start is fixed off, which produces the "程序: 开机不启动" status item.
        probes.autoStart = [] { return false; };
        Handle_Operation::setDetectProbes(probes);
    }

    /// The current device: a HID entry (raw-data or not) or a Bluetooth one.
    void useDevice(bool rawdata, bool bluetooth = false) {
        m_context = std::make_unique<DeviceContext>();
        // The context is replaced on every call. m_ident belongs to the fixture, so deviceIdent
        // stays valid for the whole test.
        m_context->device = new DeviceHardwareInfo();
        m_context->device->key = QStringLiteral("b-device");
        m_context->device->productId = 0x2a;
        m_context->device->vendorId = 0x1d57;
        m_ident.rawdata = rawdata;
        // A non-empty uuid makes the device Bluetooth for the cases. An empty uuid leaves it an
        // ordinary HID entry.
        m_ident.uuid =
            bluetooth ? QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb") : QString();
        m_context->deviceIdent = &m_ident;
        RunEnv::currentDevice = m_context.get();
    }

    RestfulResult call(const QString& name) {
        const IDistributor::EntryPtr entry = IDistributor::instance().find(1, name);
        // EXPECT rather than ASSERT, so a missing entry reports its name and the call returns a
        // default RestfulResult.
        EXPECT_TRUE(entry) << name.toStdString();
        QMap<QString, QVariant> params;
        // Handlers receive a null first argument and an empty parameter map.
        return entry ? entry->handler(nullptr, &params) : RestfulResult();
    }

    QJsonObject detectData(QString* message = nullptr) {
        const RestfulResult answer = call(QStringLiteral("operation/oneKeyDetect"));
        EXPECT_EQ(answer.code, 0);
        if (message)
            *message = answer.message;
        // answer.data is JSON text. If it is empty or not an object, the result is an empty
        // object, which is how a passing detection is checked.
        return QJsonDocument::fromJson(answer.data.toUtf8()).object();
    }

    QJsonArray statusList() {
        const RestfulResult answer = call(QStringLiteral("operation/checkStatusList"));
        // Success of the status list is judged only by this message text.
        EXPECT_EQ(answer.message, QStringLiteral("成功获取"));
        return QJsonDocument::fromJson(answer.data.toUtf8()).array();
    }

    HttpPeer peer;
    bool online = true;
    bool audioService = true;
    bool muted = false;
    int inputState = 0;

private:
    std::unique_ptr<Handle_Operation> m_handler;
    std::unique_ptr<DeviceContext> m_context;
    DeviceIdentification m_ident;
};

TEST_F(OneKeyDetectTest, ServerRepliesDecideTheNetworkOutcome) {
    struct Case {
        const char* name;
        HttpPeer::Answer app;
        HttpPeer::Answer transfer;
        int category;
        int code;
        int transferAsked;
        bool passes = false;
    };
    // Date offsets bracket the accepted clock skew. +120 s passes, while -121 s fails with code 3
    // before the transfer server is asked. A numeric rc, data without an address, or an unreadable
    // app date all give code 2. A refused transfer gives 10, and an unreadable transfer date gives
    // -1.
    const Case cases[] = {
        // A pass keeps the provisional pair the last server check set before it waited.
        {"both accepted, date 120 s ahead", {kAppOk, 120}, {kTransferOk}, 2, 10, 1, true},
        {"date 121 s behind", {kAppOk, -121}, {kTransferOk}, 2, 3, 0},
        {"rc as a number", {R"({"rc":0,"data":"203.0.113.7"})"}, {kTransferOk}, 2, 2, 0},
        {"data no address", {R"({"rc":"0","data":"nowhere"})"}, {kTransferOk}, 2, 2, 0},
        {"app date unreadable", {kAppOk, 0, false, true}, {kTransferOk}, 2, 2, 0},
        {"transfer refuses", {kAppOk}, {R"({"resp_code":"7"})"}, 2, 10, 1},
        {"transfer date unreadable", {kAppOk}, {kTransferOk, 0, false, true}, 2, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.answers[kAppPath] = c.app;
        peer.answers[kTransferPath] = c.transfer;
        peer.forget();
        // Seeded with -1 so each case shows whether checkNetwrok wrote the output. The last case
        // expects -1 as its result.
        int category = -1;
        int code = -1;
        const bool passed = Handle_Operation::checkNetwrok(category, code);
        EXPECT_EQ(passed, c.passes);
        EXPECT_EQ(category, c.category);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(peer.asked(kTransferPath), c.transferAsked);
    }
}

// When the app server never answers, the request is cut off. The result is category 2 with code
// -1, and the transfer server is not asked.
TEST_F(OneKeyDetectTest, SilentServerIsCutAsUnknownError) {
    peer.answers[kAppPath].silent = true;
    int category = -1;
    int code = -1;
    EXPECT_FALSE(Handle_Operation::checkNetwrok(category, code));
    EXPECT_EQ(category, 2);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(peer.asked(kTransferPath), 0);
}

TEST_F(OneKeyDetectTest, AnswersTheFirstFailureWithItsCodeAndText) {
    struct Case {
        const char* name;
        bool hasDevice;
        bool rawdata;
        bool bluetooth;
        int inputState;
        bool online;
        const char* message;
        int category;
        int code;
        const char* desc;
    };
    // Category 1 is the microphone and category 2 the network. An inputState of 6 fails as code 6
    // unless the device is raw-data or Bluetooth. With no device, the microphone is still checked.
    // Being offline gives category 2, code 1.
    const Case cases[] = {
        {"no input device", true, false, false, 6, true, "麦克风错误", 1, 6, "未找到麦克风"},
        {"no device checks the microphone", false, false, false, 6, true, "麦克风错误", 1, 6,
         "未找到麦克风"},
        {"raw-data skips the microphone", true, true, false, 6, true, "一键检测完成", 0, 0, ""},
        {"Bluetooth passes the microphone", true, false, true, 6, true, "一键检测完成", 0, 0, ""},
        {"format refused", true, false, false, 5, true, "麦克风错误", 1, 5, "麦克风禁用"},
        {"offline", true, true, false, 0, false, "网络错误", 2, 1, "网络错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hasDevice) {
            useDevice(c.rawdata, c.bluetooth);
        } else {
            RunEnv::currentDevice = nullptr;
        }
        inputState = c.inputState;
        online = c.online;
        peer.forget();
        QString message;
        const QJsonObject data = detectData(&message);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        // A full pass has category 0 and leaves data empty, so the field comparison is skipped.
        if (c.category == 0) {
            EXPECT_TRUE(data.isEmpty());
            continue;
        }
        EXPECT_EQ(data, (QJsonObject{{"deviceCode", c.category},
                                     {"deviceError", c.code},
                                     {"desc", QString::fromUtf8(c.desc)}}));
        // Offline detection must stop before any HTTP request goes out.
        if (!c.online) {
            EXPECT_TRUE(peer.noneAsked());
        }
    }
}

TEST_F(OneKeyDetectTest, StatusListWithoutADeviceHasThreeItems) {
    const QJsonArray list = statusList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(
        list[0].toObject().value("item").toString().startsWith(QStringLiteral("程序路径: ")));
    EXPECT_EQ(list[1].toObject().value("item").toString(), QStringLiteral("程序: 开机不启动"));
    EXPECT_EQ(list[2].toObject().value("item").toString(), QStringLiteral("未找到设备"));
    EXPECT_FALSE(list[2].toObject().value("status").toBool(true));
    // The timestamp is a fixed-width date-time of 19 characters.
    EXPECT_EQ(list[0].toObject().value("timestamp").toString().size(), 19);
}

TEST_F(OneKeyDetectTest, StatusListShowsTheCurrentDevicesStepsThenSortedChecks) {
    useDevice(false);
    // Another device's steps sort later and must not be shown for this one.
    RunEnv::deviceMessages[QStringLiteral("b-device")] = {{QString(), true, 0},
                                                          {QStringLiteral("own"), false, 7}};
    RunEnv::deviceMessages[QStringLiteral("z-other")] = {{QStringLiteral("other"), true, 9}};
    audioService = false;
    muted = true;

    QStringList items;
    QList<bool> flags;
    for (const QJsonValue& value : statusList()) {
        items << value.toObject().value("item").toString();
        flags << value.toObject().value("status").toBool();
    }
    const QStringList checks = {QStringLiteral("音频服务关闭"), QStringLiteral("麦克风已开启"),
                                QStringLiteral("麦克风禁音"), QStringLiteral("接入网络"),
                                QStringLiteral("服务器时间验证成功")};
    QStringList sorted = checks;
    // QString ordering compares UTF-16 code units, so the expected order is code-unit order of
    // these texts.
    std::sort(sorted.begin(), sorted.end());
    const QStringList expected =
        QStringList{items.value(0), items.value(1),
                    QStringLiteral("初步检测到设备 pid = 0x002a, vid = 0x1d57"),
                    QStringLiteral("own"), QStringLiteral("电量: -1")} +
        sorted + QStringList{QStringLiteral("连接成功")};
    EXPECT_EQ(items, expected);
    EXPECT_FALSE(flags[3]);
    // The server time check must appear once even though the network is checked in the same
    // listing.
    EXPECT_EQ(items.count(QStringLiteral("服务器时间验证成功")), 1);
}

TEST_F(OneKeyDetectTest, StatusListWithAFailingNetworkEndsDisconnected) {
    // A raw-data device with the network down: the last two items must be the network error and
    // then "连接失败".
    useDevice(true);
    online = false;
    const QJsonArray list = statusList();
    ASSERT_GE(list.size(), 2);
    const QJsonObject last = list.last().toObject();
    EXPECT_EQ(last.value("item").toString(), QStringLiteral("连接失败"));
    EXPECT_FALSE(last.value("status").toBool(true));
    const QJsonObject offline = list[list.size() - 2].toObject();
    EXPECT_EQ(offline.value("item").toString(), QStringLiteral("网络错误"));
    for (const QJsonValue& value : list) {
        EXPECT_NE(value.toObject().value("item").toString(), QStringLiteral("音频服务已开启"))
            << "a raw-data device has no audio items";
    }
}

TEST_F(OneKeyDetectTest, ErrorTextCoversOnlyKnownCodes) {
    EXPECT_EQ(Handle_Operation::errorText(-1), QStringLiteral("未知错误"));
    EXPECT_EQ(Handle_Operation::errorText(8), QStringLiteral("音频服务关闭"));
    EXPECT_EQ(Handle_Operation::errorText(10), QStringLiteral("接口服务访问失败"));
    // Neighbours of the known codes (-2, 0, 9, 11) give empty text, so errorText covers only
    // listed codes.
    for (int code : {-2, 0, 9, 11}) {
        EXPECT_TRUE(Handle_Operation::errorText(code).isEmpty()) << code;
    }
}
} // namespace
