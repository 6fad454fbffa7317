/*
 * Proxy-test double: it keeps the proxy list, counts test calls, and answers with 1 ms per listed
 * proxy, at once or on answer().
 */
#include "StandInProxyTest.h"

#include <QVariant>

StandInProxyTest::StandInProxyTest() = default;

void StandInProxyTest::setProxyList(const QString& proxyList) {
    setProperty("proxyList", proxyList);
    // Empty parts are dropped: "p1;" gives one proxy, "" gives none and then an empty map.
    m_proxies = proxyList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void StandInProxyTest::testProxySpeed() {
    setProperty("testCalls", property("testCalls").toInt() + 1);
    if (!property("deferAnswer").toBool())
        answer();
}

void StandInProxyTest::answer() {
    QMap<QString, qint64> elapsed;
    for (const QString& proxy : qAsConst(m_proxies))
        elapsed.insert(proxy, 1);
    emit speedTestFinished(elapsed);
}
