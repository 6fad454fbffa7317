#pragma once

// Helpers the engine tests share: a clock the test sets, adapter lists, and a signal recorder.

#include "engine/IEngine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>

namespace wickamtest {

/// A clock that stands still until the test moves it.
struct TestClock {
    QDateTime at = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5), Qt::UTC);
    IEngine::Clock source() {
        return [this] { return at.toLocalTime(); };
    }
};

inline QList<NetworkAdapter> adapters(std::initializer_list<NetworkAdapter> list) {
    return QList<NetworkAdapter>(list);
}
inline NetworkAdapter adapter(const char* mac, bool up, bool running, bool loopback) {
    NetworkAdapter a;
    a.hardwareAddress = QString::fromLatin1(mac);
    a.up = up;
    a.running = running;
    a.loopback = loopback;
    return a;
}

/// Records an engine's signals in order, as short texts.
struct EngineEvents {
    explicit EngineEvents(IEngine* engine) {
        QObject::connect(engine, &IEngine::connected, [this] { events << "connected"; });
        QObject::connect(engine, &IEngine::disconnected, [this] { events << "disconnected"; });
        QObject::connect(engine, &IEngine::error, [this](const QString& from, const QString& msg) {
            events << "error:" + from;
            errors << msg;
        });
        QObject::connect(engine, &IEngine::handleResult,
                         [this](const AsrResult& r) { results << r; });
    }
    int count(const QString& event) const { return events.count(event); }
    QStringList events;
    QStringList errors;
    QList<AsrResult> results;
};

} // namespace wickamtest
