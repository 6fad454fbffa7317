#pragma once

#include "device/ContextPin.h"

#include <QObject>

class MouseDevice;

/// The long-press wait of a mouse key, run on a thread of its own.
class TimerWorkThread : public QObject {
    Q_OBJECT
public:
    TimerWorkThread();

    /// The pin on the mouse's context that the wait holds; set before the wait is queued.
    void holdContext(ContextPin pin) { m_pin = std::move(pin); }

public slots:
    void doWork(MouseDevice* param);

private:
    ContextPin m_pin;
};
