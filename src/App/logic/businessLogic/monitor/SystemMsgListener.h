#pragma once

#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

/// Turns keyboard-hook key events into the key events (click, count, hold, release) of a
/// device whose keys arrive as keyboard keys. It has no thread: the hook calls it.
class SystemMsgListener : public IDeviceListener {
    Q_OBJECT
public:
    /// Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    static constexpr int kKeyDown = 0x100;
    static constexpr int kKeyUp = 0x101;

    explicit SystemMsgListener(DeviceContext* context);
    ~SystemMsgListener() override;

    /// Registers with the keyboard hook under the device's key (on the hook's thread).
    void startListen() override;
    void stopListen() override;

    /// One key message of the hook; the result is always false.
    bool onKeyboardMessage(int message, int virtualKey, int modifiers);
    /// Tests reach the time rules with a clock of their own.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    int keyState() const { return m_keyState; }

private:
    bool isWatched(int key) const;
    void toLogic(bool (IDeviceLogic::*handler)(const KeyEvent&), const KeyEvent& record,
                 bool* consumed = nullptr);
    bool isCode66() const;

    Clock m_clock;
    int m_lastKey = 0;
    int m_lastMessage = 0;
    int m_lastClickKey = 0;
    qint64 m_lastTime = 0;
    int m_pressModifiers = 0;
    int m_keyState = 3;
    int m_pendingClicks = 0;

    QString m_hookName;
    /// Shared with a registration still on its way to the hook's thread: a stop that comes
    /// first cancels it.
    std::shared_ptr<std::atomic<bool>> m_wanted;
};
