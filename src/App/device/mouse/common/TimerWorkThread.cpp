#include "device/mouse/common/TimerWorkThread.h"

#include "device/mouse/common/MouseDevice.h"

#include <QDebug>
#include <QThread>

TimerWorkThread::TimerWorkThread() {
    qDebug() << "TimerWorkThread::TimerWorkThread";
}

void TimerWorkThread::doWork(MouseDevice* param) {
    qDebug() << "TimerWorkThread::doWork(int param)";
    if (param)
        param->runPressWait(m_pin);
    // Let the context go now, not with this object's deferred deletion.
    m_pin.reset();
    // One wait per thread: it ends here, and its finished signal deletes this worker.
    QThread::currentThread()->quit();
}
