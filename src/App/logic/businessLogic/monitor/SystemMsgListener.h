#pragma once

#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"

#include <QString>

#include <functional>
#include <mutex>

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

private slots:
    /// On the application's thread, where the hook and its handler table live.
    void registerWithHook();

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

    /// Guards the three below: a start on a listener thread hands the registration to the
    /// application's thread, and a stop that comes first cancels it.
    std::mutex m_hookMutex;
    QString m_hookName;
    bool m_wanted = false;
    bool m_registered = false;
};
