#pragma once

#include "qui/Toast.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

namespace testsupport {

/// Every toast request of the process that was not dropped, from the first use on; clear()
/// between cases.
class ToastRecorder {
public:
    struct Request {
        int level;
        QString text;
        int msec;
    };

    static ToastRecorder& instance() {
        static ToastRecorder recorder;
        return recorder;
    }

    void clear() {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
    }

    QList<Request> requests() const {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    int count() const { return requests().size(); }
    /// Requests of exactly that level, text and duration.
    int count(int level, const QString& text, int msec) const {
        int found = 0;
        for (const Request& request : requests())
            found += request.level == level && request.text == text && request.msec == msec;
        return found;
    }
    /// Requests whose text contains the text.
    int containing(const QString& text) const {
        int found = 0;
        for (const Request& request : requests())
            found += request.text.contains(text);
        return found;
    }

private:
    ToastRecorder() { Toast::setRequestObserver(&record); }

    static void record(int level, const QString& text, int msec) {
        ToastRecorder& recorder = instance();
        QMutexLocker lock(&recorder.m_mutex);
        recorder.m_requests.append(Request{level, text, msec});
    }

    mutable QMutex m_mutex;
    QList<Request> m_requests;
};

} // namespace testsupport
