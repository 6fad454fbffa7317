#pragma once

#include "form/QuitSequence.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace testsupport {

/// The quit sequence's steps as its hooks run them, with what a test adds, in one order.
struct QuitRecorder {
    /// What the sequence's last step does besides being noted.
    enum class Leave {
        /// The program's own: the event loop ends, for a test that runs the application's.
        EndsEventLoop,
        /// Only `left` is set, for a test that runs no event loop of its own.
        SetsLeft,
    };

    explicit QuitRecorder(Leave leave) : leave(leave) {}

    Leave leave;
    QMutex mutex;
    QStringList steps;
    /// The thread each step ran on.
    QList<QThread*> threads;
    /// The Bluetooth devices the sequence disconnected.
    QStringList bluetooth;
    std::atomic<int> restarts{0};
    std::atomic<bool> left{false};

    void add(const QString& step) {
        QMutexLocker lock(&mutex);
        steps << step;
        threads << QThread::currentThread();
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
        h.disconnectBluetooth = [this](const QString& id) {
            add("bluetooth");
            QMutexLocker lock(&mutex);
            bluetooth << id;
        };
        h.armRestart = [this] {
            ++restarts;
            add("restart");
        };
        h.leaveEventLoop = [this] {
            add("quit");
            left = true;
            if (leave == Leave::EndsEventLoop)
                QCoreApplication::quit();
        };
        return h;
    }
};

/// Notes every request to end the event loop that reaches the application.
class QuitRequests : public QObject {
public:
    explicit QuitRequests(QuitRecorder& record) : m_record(record) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit)
            m_record.add("quit requested");
        return false;
    }

private:
    QuitRecorder& m_record;
};

/// For the time it lives: the quit sequence runs the recorder's hooks, and the application's
/// quit requests and its aboutToQuit are recorded in the same order as the steps. `stop` (or
/// the end of its scope) takes the watch off again.
class QuitWatch {
public:
    explicit QuitWatch(QuitRecorder& record) : m_requests(record) {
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

/// Runs the scenario on the event loop's first turn. A scenario that stops before it asks for
/// the quit (a failed assertion returns early) ends the loop itself, so the test never waits for
/// a quit that will not come.
inline void runScenarioOnLoop(std::function<void()> scenario, const bool& scripted) {
    QTimer::singleShot(0, [scenario = std::move(scenario), &scripted] {
        scenario();
        if (!scripted)
            QCoreApplication::quit();
    });
}

} // namespace testsupport
