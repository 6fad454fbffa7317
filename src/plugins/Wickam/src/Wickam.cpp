/*
 * Entry of the proxy test plug-in: the proxy list and the engine configuration text go into the
 * shared TestConfig, the tester dialog opens on demand, and each speed test runs in a fresh
 * ProxySpeedTester. The dialog's switchProxy and the tester's testFinished are relayed out as this
 * object's own switchProxy and speedTestFinished signals.
 */
#include "Wickam.h"

#include "ProxySpeedTester.h"
#include "TestConfig.h"
#include "TesterProxyDialog.h"

#include "QsLog.h"

Wickam::Wickam() = default;

Wickam::~Wickam() = default;

void Wickam::setProxyList(const QString& proxyList) {
    // Empty parts are kept, so "a;;b" gives three entries with an empty one in the middle.
    TestConfig::instance()->setProxyList(proxyList.split(QLatin1Char(';'), Qt::KeepEmptyParts));
}

void Wickam::setEngineConfigs(const QString& engineConfigs) {
    // The text carries keys and secrets: never logged.
    TestConfig::instance()->setEngineConfigs(engineConfigs);
}

void Wickam::showTestDialog() {
    auto* dialog = new TesterProxyDialog(nullptr);
    connect(dialog, &TesterProxyDialog::switchProxy, this, &Wickam::onSwitchProxy);
    dialog->show();
}

void Wickam::testProxySpeed() {
    QLOG_DEBUG() << "testProxySpeed";
    // The replaced run never reports; it goes once no handler of it is on the stack.
    if (m_tester)
        disconnect(m_tester.data(), nullptr, this, nullptr);
    m_tester = QSharedPointer<ProxySpeedTester>(new ProxySpeedTester(nullptr),
                                                [](ProxySpeedTester* t) { t->deleteLater(); });
    connect(m_tester.data(), &ProxySpeedTester::testFinished, this, &Wickam::testFinished);
}

void Wickam::onSwitchProxy(QString proxy) {
    emit switchProxy(proxy);
}

void Wickam::testFinished(QMap<QString, qint64>& elaps) {
    emit speedTestFinished(elaps);
}
