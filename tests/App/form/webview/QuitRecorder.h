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

} // namespace quittest
