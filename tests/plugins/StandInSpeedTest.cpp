/*
 * Speed-test double: each call is appended to a property log and answered at once with a scripted
 * or default result.
 */
#include "StandInSpeedTest.h"

#include <QVariant>
#include <QVariantList>

StandInSpeedTest::StandInSpeedTest() = default;

void StandInSpeedTest::testServer(const QString& server) {
    setProperty("testCalls", property("testCalls").toStringList() << server);
    const QVariant usable = property("usable");
    // Without a "usable" property, any non-empty server is usable and "" is not.
    emit serverUsable(usable.isValid() ? usable.toBool() : !server.isEmpty());
}

void StandInSpeedTest::chooseServer(const QStringList& servers) {
    QVariantList calls = property("chooseCalls").toList();
    calls.append(servers);
    setProperty("chooseCalls", calls);
    const QVariant scripted = property("answers");
    if (scripted.isValid()) {
        QStringList answers = scripted.toStringList();
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        // The rest is stored back, so "answers" stays set even when empty, and later calls answer
        // "" rather than the first server.
        setProperty("answers", answers);
        emit bestServer(answer);
        return;
    }
    emit bestServer(servers.isEmpty() ? QString() : servers.first());
}
