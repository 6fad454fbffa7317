/*
 * Tests drive a fake listener's reply handling. From an identification report it reads a model
 * code and serial numbers, picks a product from the fake factory, creates the device logic,
 * registers the context in RunEnv and emits newDevice. The ReplyTest fixture resets RunEnv,
 * mockModel and the log, then builds a context whose device has vid 1 and pid 2. TearDown destroys
 * the context and flushes deferred deletes before clearing the factory and RunEnv, so objects
 * scheduled with deleteLater are gone before the next test starts.
 */
#include "DeviceTestSupport.h"
#include "support/LogCapture.h"

#include "config/Configurations.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace devicetest;

namespace {

/// 32 bytes: the given ones, then zeros.
std::vector<uchar> report(std::initializer_list<int> bytes) {
    // Callers pass at most 32 bytes; every position past them stays zero.
    std::vector<uchar> buffer(32, 0);
    size_t i = 0;
    for (int value : bytes)
        buffer[i++] = uchar(value);
    return buffer;
}

/// The reply of the examples: model bytes 7 = 0x31 and 9 = 0x52, serial 12 34 56 78 9A BC.
std::vector<uchar> identificationReply() {
    // Bytes 0 and 1 are 0x0A and 0x05; the no-answer cases show that a zero byte 1, or 0x9C there,
    // makes a report count as no answer.
    return report({0x0A, 0x05, 0, 0, 0, 0, 0, 0x31, 0, 0x52, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
}

/// A context on a fake listener, with one product that takes any model of vid 1, pid 2.
class ReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearRunEnv();
        // A mockModel of -1 lets modelFromReply read the reply; a non-negative value replaces the
        // reply's model, as the model test shows with 12.
        Configurations::get()->appConfig.mockModel = -1;
        testsupport::LogCapture::instance().clear();
        setProduct(product("Pen", {hidEntry(1, 2, -1, -1)}));
        context.reset(newContext());
        context->device->vendorId = 1;
        context->device->productId = 2;
        // Kept beside context->listener so tests can call the recorder's own methods and spy on
        // its signals.
        listener = new testsupport::ListenerRecorder(context.get());
        context->listener = listener;
    }
    void TearDown() override {
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fakeFactory().setProducts({});
        Configurations::get()->appConfig.mockModel = -1;
        clearRunEnv();
    }

    static void setProduct(ProductInfo info) {
        std::vector<ProductInfo> list;
        list.push_back(std::move(info));
        fakeFactory().setProducts(std::move(list));
    }

    bool match(const std::vector<uchar>& bytes) {
        return listener->matchDevice(bytes.data(), int(bytes.size()));
    }

    std::unique_ptr<DeviceContext> context;
    testsupport::ListenerRecorder* listener = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Model code

TEST_F(ReplyTest, ModelCodeByProtocol) {
    // Each case varies the manufacturer, the vid (also used as the pid) and the service UUID over
    // the same reply, and expects one of two codes. Lower-casing a manufacturer does not give the
    // same result for every name, and a listed UUID counts only when vid is 0, as the last case
    // shows.
    struct Case {
        const char* manufacturer;
        int vid;
        const char* serviceUuid;
        int model;
    } cases[] = {
        {"Acme", 1, "", 0x53},
        {"Zorvik Labs", 1, "", 0x5200},
        {"zorvik", 1, "", 0x5200},
        {"Seltra Inc", 1, "", 0x5200},
        {"Ombry.AI", 1, "", 0x5200},
        {"ombry.ai", 1, "", 0x53},
        {"VUXA.LTD", 1, "", 0x5200},
        {"ulvarn", 1, "", 0x5200},
        {"Ombry.TL.Mouse", 1, "", 0x5200},
        {"Acme", 0, "{0000FFF1-0000-1000-8000-00805F9B34FB}", 0x5200},
        {"Acme", 0, "{00010203-0405-0607-0809-0a0b0c0dff01}", 0x5200},
        {"Acme", 0, "{0000fff3-0000-1000-8000-00805f9b34fb}", 0x53},
        {"Acme", 1, "{0000fff1-0000-1000-8000-00805f9b34fb}", 0x53},
    };
    const std::vector<uchar> reply = identificationReply();
    for (const Case& c : cases) {
        DeviceHardwareInfo info;
        info.manufacturer = QString::fromUtf8(c.manufacturer);
        info.vendorId = c.vid;
        info.productId = c.vid;
        info.serviceUuid = QString::fromUtf8(c.serviceUuid);
        EXPECT_EQ(IDeviceListener::modelFromReply(&info, reply.data(), 32), c.model)
            << c.manufacturer << " " << c.serviceUuid;
    }

    // A non-negative mockModel is returned even for a blank device record.
    Configurations::get()->appConfig.mockModel = 12;
    DeviceHardwareInfo info;
    EXPECT_EQ(IDeviceListener::modelFromReply(&info, reply.data(), 32), 12);
}

// ---------------------------------------------------------------------------------------------
// Serial numbers

TEST_F(ReplyTest, SerialFromBytesTenToFifteenWithByteElevenCleared) {
    const std::vector<uchar> reply = identificationReply();
    ASSERT_TRUE(match(reply));

    // Bytes 10 to 15 are 12 34 56 78 9A BC; byte 11 is cleared, giving 12 00 56 78 9a bc after the
    // lower-case kvel prefix. The reply serial holds the same twelve hex digits without the
    // prefix.
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("kvel120056789abc"));
    EXPECT_EQ(context->device->secondSerialNumber, QStringLiteral("kvel1200567808bc"));
    EXPECT_EQ(context->replySerial, QStringLiteral("120056789abc"));
    EXPECT_EQ(reply[11], 0x34) << "the caller's report is left as it came";
    EXPECT_EQ(context->device->model, 0x53);

    // The serial and the reply serial are set once.
    const std::vector<uchar> other =
        report({0x0A, 0x05, 0, 0, 0, 0, 0, 0x31, 0, 0x52, 0x21, 0, 0x22, 0x23, 0x24, 0x25});
    listener->matchDevice(other.data(), 32);
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("kvel120056789abc"));
    EXPECT_EQ(context->replySerial, QStringLiteral("120056789abc"));
}

TEST_F(ReplyTest, OnlyASerialHoldingLowerCaseKvelIsKept) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "kvel120056789abc"},
        {"S1", "kvel120056789abc"},
        {"KVEL000000000000", "kvel120056789abc"},
        {"xkvel", "xkvel"},
    };
    // The check is a case-sensitive contains, so "xkvel" is kept while "KVEL000000000000" is
    // replaced.
    for (const Case& c : cases) {
        context->device->serialNumber = QString::fromUtf8(c.before);
        listener->matchDevice(identificationReply().data(), 32);
        EXPECT_EQ(context->device->serialNumber, QString::fromUtf8(c.after)) << c.before;
    }
}

TEST_F(ReplyTest, SerialKeptForModel2185OrAnEmptyFirstByte) {
    // With model 2185 the serial is not read from the reply at all.
    context->device->serialNumber = QStringLiteral("old");
    context->device->model = 2185;
    listener->serialFromReply(identificationReply().data(), 32);
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("old"));

    context->device->model = 83;
    // Byte 10 is zero here, which leaves the serial unchanged and logs an error just once for the
    // device, even when the same reply arrives twice.
    const std::vector<uchar> empty = report({0x0A, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34});
    listener->serialFromReply(empty.data(), 32);
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("old"));
    listener->serialFromReply(empty.data(), 32);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("buf[10] == 0, serial Number is empty", QsLogging::ErrorLevel)
                  .size(),
              1)
        << "once per device";

    // A 9-byte frame and a null buffer also leave the serial as it was.
    listener->serialFromReply(identificationReply().data(), 9);
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("old")) << "too short";
    listener->serialFromReply(nullptr, 32);
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("old"));
}

TEST_F(ReplyTest, ShortFrameReadsZerosPastItsEnd) {
    // Twelve bytes: the serial's bytes 12 to 15 lie past the end.
    const uchar frame[12] = {0x0A, 0x05, 0, 0, 0, 0, 0, 0x31, 0, 0x52, 0x12, 0x34};
    listener->serialFromReply(frame, 12);
    // Bytes 10 and 11 are 12 and 34; 11 is cleared and the absent bytes 12 to 15 count as zeros,
    // giving 120000000000 after the prefix.
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("kvel120000000000"));
}

// ---------------------------------------------------------------------------------------------
// Recognition

TEST_F(ReplyTest, ValidReplyRecordsThreeStepsCreatesTheLogicAndAnnouncesOnce) {
    QSignalSpy announced(listener, &IDeviceListener::newDevice);
    ASSERT_TRUE(match(identificationReply()));

    const QList<DeviceMessage> messages = messagesOf(context->device->key);
    // The messages are steps 1, 2 and 3, each flagged true; the third records the product choice,
    // which here is the general product.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].text, QStringLiteral("设备收到刷新回应"));
    EXPECT_EQ(messages[1].text, QStringLiteral("设备回应值有效"));
    EXPECT_EQ(messages[2].text, QStringLiteral("model没有匹配，最终使用通用产品"));
    for (int step = 0; step < 3; ++step) {
        EXPECT_TRUE(messages[step].flag);
        EXPECT_EQ(messages[step].step, step + 1);
    }

    EXPECT_EQ(fakeFactory().count(QStringLiteral("createDevice")), 1);
    EXPECT_EQ(context->factory, &fakeFactory());
    EXPECT_NE(context->logic, nullptr);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced[0][0].value<DeviceContext*>(), context.get());
    {
        // deviceContexts is read under RunEnv::deviceLock, as every access to it in these tests
        // is.
        QMutexLocker lock(&RunEnv::deviceLock());
        EXPECT_EQ(RunEnv::deviceContexts.value(context->device->key), context.get());
    }
    EXPECT_TRUE(listener->data("write").isEmpty()) << "recognition sends nothing to the device";
    // This product sets neither of the system-listener switches, so none starts.
    EXPECT_EQ(context->systemListener, nullptr);
}

TEST_F(ReplyTest, RecognitionReplacesAnEarlierContextOfTheSameDevice) {
    // A context already stored under the same device key must be replaced rather than added,
    // leaving exactly one entry.
    DeviceContext stale;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context->device->key, &stale);
    }
    ASSERT_TRUE(match(identificationReply()));
    QMutexLocker lock(&RunEnv::deviceLock());
    EXPECT_EQ(RunEnv::deviceContexts.size(), 1);
    EXPECT_EQ(RunEnv::deviceContexts.value(context->device->key), context.get());
}

TEST_F(ReplyTest, ReportsThatAreNoAnswer) {
    struct Case {
        const char* label;
        std::vector<uchar> bytes;
    } cases[] = {
        {"byte 1 zero", report({0x0A, 0x00, 0, 0, 0, 0, 0, 0x31, 0, 0x52, 0x12})},
        {"audio frame", report({0x0A, 0x9C, 0, 0, 0, 0, 0, 0x31, 0, 0x52, 0x12})},
        {"one byte", {0x0A}},
    };
    QSignalSpy announced(listener, &IDeviceListener::newDevice);
    // None of these sets the reply serial, creates the logic or announces the device.
    for (const Case& c : cases) {
        EXPECT_FALSE(listener->matchDevice(c.bytes.data(), int(c.bytes.size()))) << c.label;
        EXPECT_EQ(context->logic, nullptr) << c.label;
        EXPECT_TRUE(context->replySerial.isEmpty()) << c.label;
    }
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(fakeFactory().count(QStringLiteral("createDevice")), 0);
    // Only the "answer received" step is recorded for each.
    EXPECT_EQ(messagesOf(context->device->key).size(), 3);
}

TEST_F(ReplyTest, NoReplyMatchesOnlyProductsCreatedAtOnce) {
    // A null reply leaves the model at NoModelRead and records no message.
    EXPECT_FALSE(listener->matchDevice(nullptr, 0));
    EXPECT_EQ(context->device->model, DeviceHardwareInfo::NoModelRead);
    EXPECT_TRUE(messagesOf(context->device->key).isEmpty());

    // A product built with 1 as the third argument matches without any reply, announcing once and
    // recording only step 3.
    setProduct(product("AtOnce", {hidEntry(1, 2, -1, 83)}, 1));
    QSignalSpy announced(listener, &IDeviceListener::newDevice);
    EXPECT_TRUE(listener->matchDevice(nullptr, 0));
    EXPECT_EQ(announced.count(), 1);
    EXPECT_TRUE(context->replySerial.isEmpty());
    ASSERT_EQ(messagesOf(context->device->key).size(), 1);
    EXPECT_EQ(messagesOf(context->device->key)[0].step, 3);
}

TEST_F(ReplyTest, NoFittingProductCreatesNothing) {
    // A product for vid 7 and pid 7 does not fit the device, so recognition records two steps and
    // registers nothing.
    setProduct(product("Other", {hidEntry(7, 7, -1, 83)}));
    QSignalSpy announced(listener, &IDeviceListener::newDevice);
    EXPECT_FALSE(match(identificationReply()));
    EXPECT_EQ(context->logic, nullptr);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(messagesOf(context->device->key).size(), 2);
    QMutexLocker lock(&RunEnv::deviceLock());
    EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
}

TEST_F(ReplyTest, SystemListenerStartsOnceForEitherSwitch) {
    struct Case {
        const char* enable;
        const char* mode;
        bool starts;
    } cases[] = {
        {"", "", false},      {"is_usbhelper", "", true},     {"", "BOTH", true},
        {"", "System", true}, {"is_usbhelper", "BOTH", true}, {"", "hid", false},
    };
    for (const Case& c : cases) {
        ProductInfo info = product("Pen", {hidEntry(1, 2, -1, -1)});
        info.enableFunctions = QString::fromUtf8(c.enable);
        info.systemListenMode = QString::fromUtf8(c.mode);
        setProduct(std::move(info));
        context.reset(newContext());
        context->device->vendorId = 1;
        context->device->productId = 2;
        listener = new testsupport::ListenerRecorder(context.get());
        context->listener = listener;
        // Each case rebuilds the product, context and listener and clears the log, so the start
        // message is counted for that case alone.
        testsupport::LogCapture::instance().clear();

        ASSERT_TRUE(match(identificationReply())) << c.enable << "/" << c.mode;
        EXPECT_EQ(context->systemListener != nullptr, c.starts) << c.enable << "/" << c.mode;
        if (c.starts) {
            EXPECT_NE(qobject_cast<SystemMsgListener*>(context->systemListener), nullptr);
        }
        EXPECT_EQ(testsupport::LogCapture::instance().matching("开启系统消息...").size(),
                  c.starts ? 1 : 0)
            << c.enable << "/" << c.mode;
    }
}

} // namespace
