#pragma once

#include <QObject>
#include <QString>

#include <atomic>

/// The program's one short, self-closing notice.
/// Until the widget library brings the notice dialog, a toast is only written to the log.
class Toast : public QObject {
    Q_OBJECT
public:
    static Toast* instance();

    /// level 0 information, 1 warning, anything else error; msec: how long it stays.
    void show(int level, const QString& text, int msec);
    void setSuppressed(bool on) { m_suppressed = on; }
    bool isSuppressed() const { return m_suppressed; }

private:
    Toast() = default;
    std::atomic<bool> m_suppressed{false};
};
