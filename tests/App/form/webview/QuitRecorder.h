#pragma once

#include "form/QuitSequence.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace quittest {

/// The quit's steps, the application's quit requests and what the test did, in one order.
struct Recorder {
    QMutex mutex;
    QStringList steps;

    void add(const QString& step) {
        QMutexLocker lock(&mutex);
        steps << step;
    }
    QStringList all() {
        QMutexLocker lock(&mutex);
        return steps;
    }

    QuitSequence::Hooks hooks() {
        QuitSequence::Hooks h;
        h.quitUpgradeService = [this] { add("upgrade service"); };
        h.clearRegistry = [this] { add("registry"); };
        h.saveAll = [this] { add("saveAll"); };
        h.stopWordCapture = [this] { add("word capture"); };
        h.markOpened = [this] { add("first opened"); };
        h.endMeetings = [this] { add("meetings"); };
        h.waitForSaves = [this] { add("saves"); };
        h.disconnectBluetooth = [this](const QString&) { add("bluetooth"); };
        h.armRestart = [this] { add("restart"); };
        // The program's own: the event loop ends.
        h.leaveEventLoop = [this] {
            add("quit");
            QCoreApplication::quit();
        };
        return h;
    }
};

/// Notes every request to end the event loop that reaches the application.
class QuitRequests : public QObject {
public:
    explicit QuitRequests(Recorder& record) : m_record(record) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit)
            m_record.add("quit requested");
        return false;
    }

private:
    Recorder& m_record;
};

/// For the time it lives: the quit sequence runs the recorder's hooks, and the application's
/// quit requests and its aboutToQuit are recorded in the same order as the steps. `stop` (or
/// the end of its scope) takes the watch off again.
class QuitWatch {
public:
    explicit QuitWatch(Recorder& record) : m_requests(record) {
        QuitSequence::reset();
        QuitSequence::setHooks(record.hooks());
        qApp->installEventFilter(&m_requests);
        m_quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                                      [&record] { record.add("aboutToQuit"); });
    }
    ~QuitWatch() { stop(); }
    QuitWatch(const QuitWatch&) = delete;
    QuitWatch& operator=(const QuitWatch&) = delete;

    void stop() {
        qApp->removeEventFilter(&m_requests);
        QObject::disconnect(m_quitting);
    }

private:
    QuitRequests m_requests;
    QMetaObject::Connection m_quitting;
};

} // namespace quittest
