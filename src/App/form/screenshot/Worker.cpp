#include "form/screenshot/Worker.h"

#include "QsLog.h"
#include "ScreenShotInterface.h"

#include <QThread>

Worker::Worker(ScreenShotInterface* plugin, QObject* parent) : QObject(parent), m_plugin(plugin) {}

void Worker::runExternalProgram() {
    QLOG_DEBUG() << "启动截屏插件";
    if (m_plugin)
        m_plugin->startScreenShot();
    // Nothing more runs here: the thread ends, and its end releases this worker and itself.
    QThread::currentThread()->quit();
}
