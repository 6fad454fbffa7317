/*
 * Test view that fires query requests the way a browser page does and records every answer
 * together with the thread it arrived on. A mutex guards the list, because answers may be
 * delivered from a thread other than the one that reads them.
 */
#pragma once

#include "form/webview/QCefQuery.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <QVariantList>
#include <QVector>

/// Stands in for a page view: sends queries the way the browser layer does and keeps answers.
class TestView : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QCefQuery query;
        QThread* thread = nullptr;
    };

    void send(const QString& request, int64_t id = 1) {
        // Every request comes from browser 7, frame 0. Only the request text and its id change
        // between calls.
        emit cefQueryRequest(7, 0, QCefQuery(request, id));
    }
    // Returns a copy taken under the lock, so callers may iterate over it while new answers keep
    // arriving.
    QVector<Answer> answers() const {
        QMutexLocker lock(&m_mutex);
        return m_answers;
    }

signals:
    void cefQueryRequest(int browserId, int64_t frameId, QCefQuery query);
    void invokeMethod(int browserId, int64_t frameId, QString method, QVariantList arguments);

public slots:
    // Records the thread it runs on, so a test can tell whether the answer was delivered on the
    // main thread or on a worker.
    void responseQCefQuery(const QCefQuery& query) {
        QMutexLocker lock(&m_mutex);
        m_answers.append({query, QThread::currentThread()});
    }

private:
    mutable QMutex m_mutex;
    QVector<Answer> m_answers;
};
