#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/KeyAction.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/LogCapture.h"
#include "systems/KeyInjector.h"
#include "systems/TypingOutput.h"

#include <QMutexLocker>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using testsupport::LogCapture;

/// Records what would be typed; `fail` makes every send short, `failCalls` the sends with
/// those numbers (from 1).
class RecordingInjector : public KeyInjector {
public:
    int send(const QVector<KeyEvent>& events) override {
        ++calls;
        if (fail || failCalls.contains(calls))
            return 0;
        for (const KeyEvent& event : events)
            this->events.append(event);
        return events.size();
    }
    unsigned long lastError() const override { return fail ? NoDisplay : NoError; }

    int backspaces() const {
        return int(std::count_if(events.begin(), events.end(), [](const KeyEvent& e) {
            return e.down && !e.character && e.virtualKey == 0x08;
        }));
    }
    QString typed() const {
        QString text;
        for (const KeyEvent& event : events) {
            if (event.down && event.character) {
                const char32_t c = event.character;
                text += QString::fromUcs4(&c, 1);
            }
        }
        return text;
    }
    /// "V" for each Ctrl+V chord sent, "E" for each Enter.
    QString chords() const {
        QString text;
        for (int i = 0; i < events.size(); ++i) {
            if (events[i].down && events[i].virtualKey == 0x11 && i + 1 < events.size() &&
                events[i + 1].virtualKey == 0x56)
                text += QLatin1Char('V');
            if (events[i].down && events[i].virtualKey == 0x0D)
                text += QLatin1Char('E');
        }
        return text;
    }

    QVector<KeyEvent> events;
    int calls = 0;
    bool fail = false;
    QList<int> failCalls;
};

/// The test's clock and timers: time moves only when the test advances it.
class FakeTime {
public:
    qint64 now = 1'000'000;

    TypingOutput::Scheduler scheduler() {
        return [this](int delayMs, std::function<void()> call) {
            m_tasks.push_back({now + delayMs, m_sequence++, std::move(call)});
        };
    }
    void advance(qint64 ms) {
        const qint64 until = now + ms;
        for (;;) {
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](auto& a, auto& b) {
                return std::make_pair(a.due, a.sequence) < std::make_pair(b.due, b.sequence);
            });
            if (next == m_tasks.end() || next->due > until)
                break;
            Task task = std::move(*next);
            m_tasks.erase(next);
            now = task.due;
            task.call();
        }
        now = until;
    }
    int pending() const { return int(m_tasks.size()); }

private:
    struct Task {
        qint64 due;
        int sequence;
        std::function<void()> call;
    };
    std::vector<Task> m_tasks;
    int m_sequence = 0;
};

/// Notes each write with the fake time it happened at.
class RecordingClipboard : public TypingOutput::Clipboard {
public:
    explicit RecordingClipboard(FakeTime& time) : m_time(time) {}
    bool setText(const QString& text) override {
        writes.append({m_time.now, text});
        m_text = text;
        return true;
    }
    QString text() const override { return m_text; }

    QList<QPair<qint64, QString>> writes;

private:
    FakeTime& m_time;
    QString m_text;
};

/// Counts the device's own paste and Enter reports, noting when each paste came.
class ReportListener : public IDeviceListener {
public:
    ReportListener(DeviceContext* context, FakeTime& time)
        : IDeviceListener(context), m_time(time) {}
    void startListen() override {}
    void stopListen() override {}
    void paste() override { pastes.append(m_time.now); }
    void enter() override { ++enters; }

    QList<qint64> pastes;
    int enters = 0;

private:
    FakeTime& m_time;
};

class TypingOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        output.setInjector(&injector);
        output.setClipboard(&clipboard);
        output.setClock([this] { return time.now; });
        output.setScheduler(time.scheduler());
    }
    void TearDown() override {
        QMutexLocker lock(&RunEnv::deviceLock());
        for (DeviceContext* context : contexts)
            RunEnv::deviceContexts.remove(context->device->key);
    }

    /// A connected device with the output mode and device key.
    DeviceContext* device(int mode, const QString& key = QStringLiteral("hid-2b7d-0a52")) {
        auto* context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        settings.push_back(std::make_unique<BaseSetting>());
        settings.back()->asr_typingOutputMode = mode;
        context->setting = settings.back().get();
        listener = new ReportListener(context, time);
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
        for (const auto& write : clipboard.writes)
            times << write.first - start;
        return times;
    }

    RecordingInjector injector;
    FakeTime time;
    RecordingClipboard clipboard{time};
    TypingOutput output;
    ReportListener* listener = nullptr;
    std::vector<std::unique_ptr<BaseSetting>> settings;
    std::vector<std::unique_ptr<DeviceContext>> owned;
    QList<DeviceContext*> contexts;
};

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
        time.advance(1000);
    }
    injector.events.clear();
    clipboard.writes.clear();
    const int calls = injector.calls;
    output.typing(device(1)->device->key, QStringLiteral("same"), QStringLiteral("same"));
    EXPECT_EQ(injector.calls, calls) << "equal texts send nothing";
    EXPECT_TRUE(clipboard.writes.isEmpty());
}

TEST_F(TypingOutputTest, ThePasteGoesByTheDeviceReportOrByCtrlV) {
    const struct {
        int mode;
        const char* key;
        bool deviceReport;
    } cases[] = {{0, "hid-2b7d", true},         {3, "hid-2b7d", true},  {4, "hid-2b7d", true},
                 {0, "FENDROW-hid-1", false},   {4, "x-Fendrow", false}, {2, "hid-2b7d", false},
                 {7, "hid-2b7d", false}};
    for (const auto& c : cases) {
        injector.events.clear();
        DeviceContext* context = device(c.mode, QString::fromLatin1(c.key));
        output.pasteText(context, QStringLiteral("text"));
        time.advance(1000);
        EXPECT_EQ(listener->pastes.size(), c.deviceReport ? 1 : 0) << c.mode << c.key;
        EXPECT_EQ(injector.chords(), c.deviceReport ? QString() : QStringLiteral("V"))
            << c.mode << c.key;
    }
}

TEST_F(TypingOutputTest, PastesAreSerialisedAndWritesSpacedOut) {
    DeviceContext* context = device(0);
    const qint64 start = time.now;
    output.pasteText(context, QStringLiteral("first"));
    time.advance(30);
    output.pasteText(context, QStringLiteral("second"));
    EXPECT_EQ(output.queuedTexts(), QList<QString>{QStringLiteral("second")});
    time.advance(1000);
    EXPECT_EQ(writeTimes(start), (QList<qint64>{0, 250}));
    ASSERT_EQ(listener->pastes.size(), 2);
    EXPECT_EQ(listener->pastes[0] - start, 100);
    EXPECT_EQ(listener->pastes[1] - start, 350);
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("don't paste")).isEmpty());
    EXPECT_EQ(time.pending(), 0);

    // Three texts keep their order through the queue.
    clipboard.writes.clear();
    for (const char* text : {"a", "b", "c"})
        output.pasteText(context, QString::fromLatin1(text));
    time.advance(2000);
    ASSERT_EQ(clipboard.writes.size(), 3);
    EXPECT_EQ(clipboard.writes[0].second, QStringLiteral("a"));
    EXPECT_EQ(clipboard.writes[1].second, QStringLiteral("b"));
    EXPECT_EQ(clipboard.writes[2].second, QStringLiteral("c"));
    EXPECT_EQ(listener->pastes.size(), 5);

    // Direct writes 40 ms apart: the second waits for the gap.
    clipboard.writes.clear();
    time.advance(1000);
    const qint64 again = time.now;
    output.writeClipboard(QStringLiteral("x"));
    time.advance(40);
    output.writeClipboard(QStringLiteral("y"));
    time.advance(500);
    EXPECT_EQ(writeTimes(again), (QList<qint64>{0, 100}));
}

TEST_F(TypingOutputTest, APasteWhoseDeviceLeftGoesByKeys) {
    DeviceContext* context = device(0);
    output.pasteText(context, QStringLiteral("late"));
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.remove(context->device->key);
    }
    time.advance(200);
    EXPECT_TRUE(listener->pastes.isEmpty());
    EXPECT_EQ(injector.chords(), QStringLiteral("V"));
}

// Without XTest (Wayland without XWayland) nothing is typed: logged, shown once per run.
TEST_F(TypingOutputTest, AFailedCtrlVIsShownOnce) {
    injector.fail = true;
    EXPECT_FALSE(output.pasteByKeys());
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("文字粘贴失败")).size(), 1);
    LogCapture::instance().clear();
    EXPECT_FALSE(output.pasteByKeys());
    EXPECT_FALSE(output.pasteByKeys());
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("SendInput failed: 0x")).size(), 2);
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("文字粘贴失败")).isEmpty());
}

// A failed key is logged and typing goes on with the next one; no paste toast.
TEST_F(TypingOutputTest, DynamicTypingLogsAFailedKeyAndGoesOn) {
    injector.failCalls = {1, 3}; // the Backspaces and the second character
    output.dynamicOutput(QStringLiteral("abcd"), QStringLiteral("x"));
    EXPECT_EQ(injector.calls, 5) << "one send for the Backspaces, one per character";
    EXPECT_EQ(injector.typed(), QStringLiteral("acd"));
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("SendInput failed: 0x")).size(), 2);
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("文字粘贴失败")).isEmpty());
}

TEST_F(TypingOutputTest, EnterByKeysThenTheDevicesReport) {
    output.typingEnter(QString());
    output.typingEnter(QStringLiteral("hid-gone"));
    EXPECT_EQ(injector.calls, 0) << "no device, no Enter";
    output.typingEnter(device(0)->device->key);
    EXPECT_EQ(injector.chords(), QStringLiteral("E"));
    EXPECT_EQ(listener->enters, 1);
    injector.fail = true;
    output.typingEnter(contexts.last()->device->key);
    EXPECT_EQ(listener->enters, 2) << "the report goes out whatever the keys did";
}

TEST_F(TypingOutputTest, TheClipboardHoldsTheTextUpToItsFirstNul) {
    output.writeClipboard(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    ASSERT_EQ(clipboard.writes.size(), 1);
    EXPECT_EQ(clipboard.writes[0].second, QStringLiteral("ab"));
}

} // namespace
