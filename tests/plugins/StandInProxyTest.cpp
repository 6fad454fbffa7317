#include "StandInProxyTest.h"

StandInProxyTest::StandInProxyTest() = default;

void StandInProxyTest::setProxyList(const QString& proxyList) {
    m_proxies = proxyList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void StandInProxyTest::testProxySpeed() {
    QMap<QString, qint64> elapsed;
    for (const QString& proxy : qAsConst(m_proxies))
        elapsed.insert(proxy, 1);
    emit speedTestFinished(elapsed);
}
