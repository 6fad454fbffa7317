#pragma once

// What the typing output sends, writes and reports, recorded, on a clock the test moves.
#include "device/IDeviceListener.h"
#include "logic/common/TypingOutput.h"
#include "support/DeviceDoubles.h"
#include "systems/KeyInjector.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace typingtest {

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

/// A listener recorder for the device's own paste and Enter reports, each at the fake time.
inline testsupport::ListenerRecorder* newReportListener(DeviceContext* context, FakeTime& time) {
    auto* listener = new testsupport::ListenerRecorder(context);
    listener->clock = [&time] { return time.now; };
    return listener;
}

} // namespace typingtest
