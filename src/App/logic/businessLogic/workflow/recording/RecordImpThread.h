#pragma once

#include "logic/businessLogic/workflow/recording/RecordImp.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

/// Saves one stopped recording off the GUI thread: the WAV, its upload, the summary and the
/// hand-over of the record to the GUI thread.
class RecordImpThread : public QThread {
    Q_OBJECT
public:
    /// The owner outlives the thread: it waits for its threads when it goes.
    RecordImpThread(RecordImp* owner, RecordImp::RunPointer run, QObject* parent = nullptr);
    ~RecordImpThread() override;

signals:
    /// Kept for the owner's use; nothing waits on it.
    void signalReceived();

public slots:
    void notifyExit();

protected:
    void run() override;

private:
    RecordImp* m_owner;
    RecordImp::RunPointer m_run;
    QMutex m_mutex;
    QWaitCondition m_condition;
};
