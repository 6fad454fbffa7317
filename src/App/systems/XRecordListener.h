#pragma once

#include "KeyRepeatFilter.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <thread>

// Xlib's own name for its display, declared here to keep X11's macros out of this header.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
typedef struct _XDisplay Display;

/// Watches the core key or button events of the whole X display through the RECORD extension,
/// on connections and a thread of its own, and passes each one on as a queued signal.
class XRecordListener : public QObject {
    Q_OBJECT
public:
    enum class Events { Keys, Buttons };
    /// Why a start failed; the number goes into log lines as the failure code.
    enum Failure {
        NoFailure = 0,
        NoDisplay = 1,
        NoConnection = 2,
        NoRecordExtension = 3,
        NoContext = 4,
        NoThread = 5
    };

    explicit XRecordListener(Events events, QObject* parent = nullptr);
    ~XRecordListener() override;

    /// Connects and starts listening; on failure gives the reason and leaves nothing open.
    bool start(QString* reason, Failure* failure = nullptr);
    void stop();
    bool isRunning() const { return m_running; }

    /// The first key symbol of each key code, as the keyboard mapping was at start.
    quint32 keysymOf(int keycode) const;

    /// Called by the RECORD callback on the listening thread for each recorded event.
    void onRecordedEvent(int type, int detail, quint32 serverTime);

signals:
    /// type: 2 key press, 3 key release, 4 button press, 5 button release; detail: the key
    /// code or the button number. A held key repeats as further presses without releases.
    void recorded(int type, int detail);

private:
    void run();
    void closeAll();

    Events m_events;
    bool m_running = false;
    Display* m_control = nullptr;
    Display* m_data = nullptr;
    unsigned long m_context = 0;
    int m_wake[2] = {-1, -1};
    int m_minKeycode = 0;
    QVector<quint32> m_keysyms;
    KeyRepeatFilter m_repeats; // listener thread only
    std::thread m_thread;
};
