#pragma once

#include <QObject>

class MouseDevice;

/// The long-press wait of a mouse key, run on a thread of its own.
class TimerWorkThread : public QObject {
    Q_OBJECT
public:
    TimerWorkThread();

public slots:
    void doWork(MouseDevice* param);
};
