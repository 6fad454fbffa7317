#pragma once

#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"

#include <QList>
#include <QMutex>
#include <QThread>

#include <memory>

/// Results an engine handed to its callback, with the thread each arrived on. The engine owns
/// the callback; the test keeps the shared log.
class RecordingCallback : public IAsrCallback {
public:
    struct Log {
        QMutex mutex;
        QList<AsrResult> results;
        QList<QThread*> threads;

        int size() {
            QMutexLocker lock(&mutex);
            return results.size();
        }
        AsrResult at(int i) {
            QMutexLocker lock(&mutex);
            return results.value(i);
        }
        QThread* threadAt(int i) {
            QMutexLocker lock(&mutex);
            return threads.value(i);
        }
    };

    explicit RecordingCallback(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void onResult(IAsrEngine*, const AsrResult& result) override {
        QMutexLocker lock(&m_log->mutex);
        m_log->results.append(result);
        m_log->threads.append(QThread::currentThread());
    }

private:
    std::shared_ptr<Log> m_log;
};
