/*
 * Tests how the typing output turns recognised text into key presses, clipboard writes, Ctrl+V
 * chords and device reports, using recording doubles and a fake clock. The fixture wires one
 * TypingOutput to a recording injector, a recording clipboard, and the clock and scheduler of a
 * single FakeTime. Each device() call registers a new DeviceContext in the global device table
 * under the device lock, and TearDown removes those contexts again. Delayed work runs only when a
 * test calls time.advance, so tests advance the clock before checking what was written, reported
 * or left pending.
 */
#include "logic/common/TypingOutput.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/KeyAction.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"
#include "systems/KeyInjector.h"
#include "systems/typing/TypingRecorders.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using testsupport::LogCapture;
using namespace typingtest;

class TypingOutputTest : public ::testing::Test {
protected:
    // Clock and scheduler both come from the same FakeTime, so every delay the output schedules
    // runs only inside time.advance, at the fake times the tests expect.
    void SetUp() override {
        LogCapture::instance().clear();
        output.setInjector(&injector);
        output.setClipboard(&clipboard);
        output.setClock([this] { return time.now; });
        output.setScheduler(time.scheduler());
    }
    // Removes each registered context from the shared table before the fixture's owned contexts
    // are destroyed, so no later test finds a pointer to freed memory there.
    void TearDown() override {
        QMutexLocker lock(&RunEnv::deviceLock());
        for (DeviceContext* context : contexts)
            RunEnv::deviceContexts.remove(context->device->key);
    }

    /// A connected device with the output mode and device key.
    DeviceContext* device(int mode, const QString& key = QStringLiteral("hid-2b7d-0a52")) {
        // Each call makes a new context and a new report listener and points the fixture's
        // listener at it, so listener counts always describe the most recently made device.
        auto* context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        // The settings are held by unique_ptr, so the raw pointer handed to the context stays
        // valid while the vector grows.
        settings.push_back(std::make_unique<BaseSetting>());
        settings.back()->asr_typingOutputMode = mode;
        context->setting = settings.back().get();
        listener = newReportListener(context, time);
        context->listener = listener;
        owned.emplace_back(context);
        contexts.append(context);
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(key, context);
        return context;
    }
    /// When each write happened, relative to the test's start.
    QList<qint64> writeTimes(qint64 start) const {
        QList<qint64> times;
        // The first element of each write is the fake time at which RecordingClipboard recorded
        // it.
        for (const auto& write : clipboard.writes)
            times << write.first - start;
        return times;
    }

    // Declaration order matters: time must exist before clipboard, which keeps a reference to it,
    // and output is destroyed before the doubles it points at.
    RecordingInjector injector;
    FakeTime time;
    RecordingClipboard clipboard{time};
    TypingOutput output;
    testsupport::ListenerRecorder* listener = nullptr;
    std::vector<std::unique_ptr<BaseSetting>> settings;
    std::vector<std::unique_ptr<DeviceContext>> owned;
    QList<DeviceContext*> contexts;
};

// Backspaces remove the code points of the old text that follow the longest prefix it shares with
// the new one, compared without case, and only the rest is typed. For example, hello to help me
// shares hel, so two Backspaces and then p me. The emoji costs one Backspace although it takes two
// UTF-16 units.
TEST_F(TypingOutputTest, DynamicOutputCorrectsByCodePointIgnoringCase) {
    const struct {
        const char* oldText;
        const char* newText;
        int backspaces;
        const char* typed;
    } cases[] = {
        {"hello", "help me", 2, "p me"},
        {"Hello", "hello world", 0, " world"},
        {"abc", "", 3, ""},
        {"a😀", "a", 1, ""},
        {"", "héllo €😀", 0, "héllo €😀"},
        {"中文", "中国", 1, "国"},
    };
    for (const auto& c : cases) {
        injector.events.clear();
        output.dynamicOutput(QString::fromUtf8(c.newText), QString::fromUtf8(c.oldText));
        EXPECT_EQ(injector.backspaces(), c.backspaces) << c.oldText << " -> " << c.newText;
        EXPECT_EQ(injector.typed(), QString::fromUtf8(c.typed)) << c.oldText << " -> " << c.newText;
    }
}

// Without a key action, modes 1 and 3 type the difference, while modes 0, 2, 4 and 7 paste it
// through one clipboard write. A selected key action marked WebJs makes modes 0 and 2 type as
// well. Typing ab over a sends only b.
TEST_F(TypingOutputTest, TheModeAndAKeyActionChooseBetweenTypingAndPasting) {
    KeyAction action;
    action.mark = QStringLiteral("WebJs");
    const struct {
        int mode;
        bool keyAction;
        bool typed;
    } cases[] = {{0, false, false}, {1, false, true},  {2, false, false}, {3, false, true},
                 {4, false, false}, {7, false, false}, {0, true, true},   {2, true, true}};
    for (const auto& c : cases) {
        injector.events.clear();
        clipboard.writes.clear();
        DeviceContext* context = device(c.mode);
        context->selectedAction = c.keyAction ? &action : nullptr;
        output.typing(context->device->key, QStringLiteral("ab"), QStringLiteral("a"));
        EXPECT_EQ(injector.typed(), c.typed ? QStringLiteral("b") : QString()) << c.mode;
        EXPECT_EQ(clipboard.writes.size(), c.typed ? 0 : 1) << c.mode;
        context->selectedAction = nullptr;
        // Lets any scheduled paste finish before the next case, so its writes and timers don't
        // leak into the next case's counts.
        time.advance(1000);
    }
    injector.events.clear();
    clipboard.writes.clear();
    const int calls = injector.calls;
    output.typing(device(1)->device->key, QStringLiteral("same"), QStringLiteral("same"));
    EXPECT_EQ(injector.calls, calls) << "equal texts send nothing";
    EXPECT_TRUE(clipboard.writes.isEmpty());
}

// With these keys, modes 0, 3 and 4 hand the paste to the device's own report, while modes 2 and 7
// fall back to a Ctrl+V chord, as do keys holding the other word in either case. A fresh listener
// per case keeps each report count at one or zero.
TEST_F(TypingOutputTest, ThePasteGoesByTheDeviceReportOrByCtrlV) {
    const struct {
        int mode;
        const char* key;
        bool deviceReport;
    } cases[] = {{0, "hid-2b7d", true},       {3, "hid-2b7d", true},   {4, "hid-2b7d", true},
                 {0, "FENDROW-hid-1", false}, {4, "x-Fendrow", false}, {2, "hid-2b7d", false},
                 {7, "hid-2b7d", false}};
    for (const auto& c : cases) {
        injector.events.clear();
        DeviceContext* context = device(c.mode, QString::fromLatin1(c.key));
        output.pasteText(context, QStringLiteral("text"));
        time.advance(1000);
        EXPECT_EQ(listener->count(QStringLiteral("paste")), c.deviceReport ? 1 : 0)
            << c.mode << c.key;
        EXPECT_EQ(injector.chords(), c.deviceReport ? QString() : QStringLiteral("V"))
            << c.mode << c.key;
    }
}

// A second paste asked for 30 ms into the first waits in the queue. The test expects clipboard
// writes at 0 and 250 ms and each report 100 ms after its write, at 100 and 350, with no timers
// left afterwards.
TEST_F(TypingOutputTest, PastesAreSerialisedAndWritesSpacedOut) {
    DeviceContext* context = device(0);
    const qint64 start = time.now;
    output.pasteText(context, QStringLiteral("first"));
    time.advance(30);
    output.pasteText(context, QStringLiteral("second"));
    EXPECT_EQ(output.queuedTexts(), QList<QString>{QStringLiteral("second")});
    time.advance(1000);
    EXPECT_EQ(writeTimes(start), (QList<qint64>{0, 250}));
    ASSERT_EQ(listener->count(QStringLiteral("paste")), 2);
    EXPECT_EQ(listener->times(QStringLiteral("paste"))[0] - start, 100);
    EXPECT_EQ(listener->times(QStringLiteral("paste"))[1] - start, 350);
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("don't paste")).isEmpty());
    EXPECT_EQ(time.pending(), 0);

    // Three texts keep their order through the queue.
    clipboard.writes.clear();
    // Queued pastes leave in the order they came; the paste count reaches 5 because the same
    // listener already saw the first two.
    for (const char* text : {"a", "b", "c"})
        output.pasteText(context, QString::fromLatin1(text));
    time.advance(2000);
    ASSERT_EQ(clipboard.writes.size(), 3);
    EXPECT_EQ(clipboard.writes[0].second, QStringLiteral("a"));
    EXPECT_EQ(clipboard.writes[1].second, QStringLiteral("b"));
    EXPECT_EQ(clipboard.writes[2].second, QStringLiteral("c"));
    EXPECT_EQ(listener->count(QStringLiteral("paste")), 5);

    // Direct writes 40 ms apart: the second waits for the gap.
    clipboard.writes.clear();
    time.advance(1000);
    const qint64 again = time.now;
    // Plain clipboard writes keep their own gap: y, asked for at 40 ms, is written at 100.
    output.writeClipboard(QStringLiteral("x"));
    time.advance(40);
    output.writeClipboard(QStringLiteral("y"));
    time.advance(500);
    EXPECT_EQ(writeTimes(again), (QList<qint64>{0, 100}));
}

// Its report cannot go out, and Ctrl+V would land wherever the focus went meanwhile.
TEST_F(TypingOutputTest, APasteWhoseDeviceLeftIsDropped) {
    // Mode 2 pastes by Ctrl+V, so the only output would be keys; removing the device before the
    // timers run must drop both queued pastes.
    DeviceContext* context = device(2);
    output.pasteText(context, QStringLiteral("late"));
    output.pasteText(context, QStringLiteral("later"));
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.remove(context->device->key);
    }
    time.advance(1000);
    EXPECT_TRUE(listener->times(QStringLiteral("paste")).isEmpty());
    EXPECT_EQ(injector.calls, 0) << "no Ctrl+V";
    EXPECT_TRUE(output.pendingPastes().isEmpty());
    EXPECT_TRUE(output.queuedTexts().isEmpty()) << "the queue drains";
    EXPECT_EQ(time.pending(), 0);
}

// Without XTest (Wayland without XWayland) nothing is typed: logged, shown once per run.
TEST_F(TypingOutputTest, AFailedCtrlVIsShownOnce) {
    testsupport::ToastRecorder::instance().clear();
    // With fail set, every send returns 0 and lastError reports no display, so pasteByKeys returns
    // false.
    injector.fail = true;
    EXPECT_FALSE(output.pasteByKeys());
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(QStringLiteral("文字粘贴失败")), 1);
    LogCapture::instance().clear();
    testsupport::ToastRecorder::instance().clear();
    // Later failures still log each error but add no further toast.
    EXPECT_FALSE(output.pasteByKeys());
    EXPECT_FALSE(output.pasteByKeys());
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("SendInput failed: 0x")).size(), 2);
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(QStringLiteral("文字粘贴失败")), 0);
}

// A failed key is logged and typing goes on with the next one; no paste toast.
TEST_F(TypingOutputTest, DynamicTypingLogsAFailedKeyAndGoesOn) {
    injector.failCalls = {1, 3}; // the Backspaces and the second character
    // Old x shares no prefix with abcd, so the run is one Backspace send followed by a, b, c and d
    // as sends 2 to 5. Sends 1 and 3 fail, which leaves acd typed.
    output.dynamicOutput(QStringLiteral("abcd"), QStringLiteral("x"));
    EXPECT_EQ(injector.calls, 5) << "one send for the Backspaces, one per character";
    EXPECT_EQ(injector.typed(), QStringLiteral("acd"));
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("SendInput failed: 0x")).size(), 2);
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("文字粘贴失败")).isEmpty());
}

TEST_F(TypingOutputTest, EnterByKeysThenTheDevicesReport) {
    // An empty key and a key that is not in the device table both do nothing.
    output.typingEnter(QString());
    output.typingEnter(QStringLiteral("hid-gone"));
    EXPECT_EQ(injector.calls, 0) << "no device, no Enter";
    // A known device gets an Enter key press, and its listener gets an enter report.
    output.typingEnter(device(0)->device->key);
    EXPECT_EQ(injector.chords(), QStringLiteral("E"));
    EXPECT_EQ(listener->count(QStringLiteral("enter")), 1);
    injector.fail = true;
    output.typingEnter(contexts.last()->device->key);
    EXPECT_EQ(listener->count(QStringLiteral("enter")), 2)
        << "the report goes out whatever the keys did";
}

TEST_F(TypingOutputTest, TheClipboardHoldsTheTextUpToItsFirstNul) {
    // The embedded NUL cuts the written text to ab; nothing after it reaches the clipboard.
    output.writeClipboard(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    ASSERT_EQ(clipboard.writes.size(), 1);
    EXPECT_EQ(clipboard.writes[0].second, QStringLiteral("ab"));
}

} // namespace
