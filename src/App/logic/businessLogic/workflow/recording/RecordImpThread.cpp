#include "logic/businessLogic/workflow/recording/RecordImpThread.h"

#include "util/AppHelper.h"

#include <QCoreApplication>

RecordImpThread::RecordImpThread(RecordImp* owner, RecordImp::RunPointer run, QObject* parent)
    : QThread(parent), m_owner(owner), m_run(std::move(run)) {
    connect(this, &RecordImpThread::signalReceived, this, &RecordImpThread::notifyExit);
}

RecordImpThread::~RecordImpThread() {
    wait();
}

void RecordImpThread::notifyExit() {
    QMutexLocker lock(&m_mutex);
    m_condition.wakeAll();
}

void RecordImpThread::run() {
    QString wavPath;
    if (m_owner->saveWave(*m_run, wavPath)) {
        m_owner->uploadRecord(m_run, wavPath);
        return;
    }
    // Nothing is posted, so the dispatcher's message callable, which closes the run's raw dump
    // files, never runs for this run: close them here, on the GUI thread that owns them.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { AppHelper::instance()->closeRawDumpFiles(); }, Qt::QueuedConnection);
}
