// Hand-over to the assistant program: the chord through the key injector, its failure report,
// and the notice datagram on 127.0.0.1:9013.

#include "LogicTestSupport.h"
#include "device/mouse/common/MouseDevice.h"
#include "support/FixedPortLock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "systems/KeyInjector.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <memory>

using namespace devicetest;

namespace {

/// Records what it is asked to send and sends as many as the test allows.
class RecordingInjector : public KeyInjector {
public:
    // Every event is appended to received even when fewer are reported as accepted, so a case
    // always sees the whole chord. The return is capped at accept: with accept 7 and the 8-event
    // chord, send returns 7, which the device must still treat as a failed send.
    int send(const QVector<KeyEvent>& events) override {
        received += events;
        ++calls;
        return qMin(accept, events.size());
    }
    // The error code is always 0x5, which is why the failure log line is expected to end in "0x5".
    unsigned long lastError() const override { return 0x5; }

    QVector<KeyEvent> received;
    // How many events a send reports as sent. The default of 1000 exceeds any chord, so sends
    // fully succeed until a case lowers it.
    int accept = 1000;
    // Counts send invocations, so a case can tell one batched send of the whole chord from several
    // smaller ones.
    int calls = 0;
};

class AssistantTrigger : public ::testing::Test {
protected:
    // The shared log capture is cleared first, so later matching sees only this case's lines. The
    // injector and toast hook are then installed in DeviceServices for the mouse to use.
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        context.reset(newContext(QStringLiteral("Acme-Mouse-3-4")));
        mouse = new MouseDevice(context.get());
        context->logic = mouse;
        DeviceServices::instance().keyInjector = &injector;
        // Each toast is recorded as "level msec text", so the expected "1 5000 …" reads as level 1
        // shown for 5000 ms.
        DeviceServices::instance().showToast = [this](int level, const QString& text, int msec) {
            toasts << QStringLiteral("%1 %2 %3").arg(level).arg(msec).arg(text);
        };
    }

    // Declared first, so it is constructed before SetUp changes DeviceServices and destroyed after
    // every other member.
    ServicesGuard guard;
    RecordingInjector injector;
    QStringList toasts;
    std::unique_ptr<DeviceContext> context;
    MouseDevice* mouse = nullptr;
};

// One send must carry all eight events: presses of 0x12, 0x10, 0x5A and 0x58 in that order, then
// releases of the same keys in reverse. With every event accepted there is neither a toast nor a
// failure log line.
TEST_F(AssistantTrigger, ChordGoesOutInOneSendAndFailuresToastOnce) {
    mouse->sendAssistantChord();
    ASSERT_EQ(injector.calls, 1);
    const std::pair<int, bool> expected[] = {{0x12, true},  {0x10, true},  {0x5A, true},
                                             {0x58, true},  {0x58, false}, {0x5A, false},
                                             {0x10, false}, {0x12, false}};
    ASSERT_EQ(injector.received.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(injector.received[i].virtualKey, expected[i].first);
        EXPECT_EQ(injector.received[i].down, expected[i].second);
    }
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(testsupport::LogCapture::instance().matching("SendInput failed").isEmpty());

    // Seven of eight is still a failure.
    injector.accept = 7;
    // The first send falls one event short and the second sends none. Both must be logged as
    // failures, but the user is told only once.
    mouse->sendAssistantChord();
    injector.accept = 0;
    mouse->sendAssistantChord();
    // On a mismatch, every captured log line is streamed with the failure so the run shows what
    // was logged instead.
    EXPECT_EQ(testsupport::LogCapture::instance().matching("SendInput failed: 0x5").size(), 2)
        << testsupport::LogCapture::instance().lines().join("|").toStdString();
    ASSERT_EQ(toasts.size(), 1);
    // A single toast at level 1 for 5000 ms, although two sends failed.
    EXPECT_EQ(toasts.first(), "1 5000 文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!");
}

TEST_F(AssistantTrigger, NoticeIsOneIndentedJsonDatagram) {
    // The lock serializes use of the fixed assistant port among test runs that take it. It must be
    // held before the socket binds to that port.
    testsupport::FixedPortLock portLock(MouseDevice::kAssistantPort);
    ASSERT_TRUE(portLock.locked());
    QUdpSocket assistant;
    // A holder that does not take the lock (an older tree's test) is waited out.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return assistant.bind(QHostAddress::LocalHost, MouseDevice::kAssistantPort); },
        20000));
    // The notice must be exactly one datagram of indented JSON: keys in alphabetical order, an
    // empty text, type 2, and a trailing newline.
    mouse->sendUdpNotice(2);
    ASSERT_TRUE(assistant.waitForReadyRead(testsupport::kDefaultWaitMs));
    const QNetworkDatagram datagram = assistant.receiveDatagram();
    EXPECT_EQ(datagram.data(), QByteArray("{\n    \"text\": \"\",\n    \"type\": 2\n}\n"));
    // A second pending datagram would mean the notice was sent more than once.
    EXPECT_FALSE(assistant.hasPendingDatagrams());
    EXPECT_FALSE(
        testsupport::LogCapture::instance().matching("Data sent to UDP server.").isEmpty());
}

} // namespace
