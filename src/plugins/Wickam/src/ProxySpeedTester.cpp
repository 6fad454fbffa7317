#include "ProxySpeedTester.h"

#include "ProxyAttempt.h"
#include "TestConfig.h"
#include "engine/IEngine.h"

#include "QsLog.h"

ProxySpeedTester::ProxySpeedTester(QObject* parent) : QObject(parent) {
    m_limit.setSingleShot(true);
    m_limit.setInterval(kAttemptLimitMs);
    connect(&m_limit, &QTimer::timeout, this, &ProxySpeedTester::onAttemptLimit);
    // From the event loop: the creator connects to testFinished first, and a run that ends
    // at once (no entry, or no engine to build) must still reach it.
    QTimer::singleShot(0, this, &ProxySpeedTester::startTest);
}

ProxySpeedTester::~ProxySpeedTester() {
    dropEngine();
}

void ProxySpeedTester::dropEngine() {
    if (!m_engine)
        return;
    disconnect(m_engine.get(), nullptr, this, nullptr);
    m_engine.reset();
}

void ProxySpeedTester::startTest() {
    dropEngine();
    const QStringList proxies = TestConfig::instance()->proxyList();
    if (m_index >= proxies.size()) {
        // No entry (left): the run ends with what it has, an empty result for an empty list.
        finish();
        return;
    }
    m_timer = std::make_unique<QElapsedTimer>();
    const QString proxy = proxies.at(m_index);
    m_engine.reset(ProxyAttempt::createEngine(proxy));
    if (!m_engine) {
        // No engine of that type: the entry failed, and the run goes on.
        m_results.insert(proxy, -1);
        onAsrServerDisconnected();
        return;
    }
    if (!proxy.isEmpty())
        QLOG_DEBUG() << "开始通过代理服务器:" << proxy << "连接讯飞AIUI速度测试 ...\n";
    else
        QLOG_DEBUG() << "开始直连讯飞AIUI速度测试 ...n";
    connect(m_engine.get(), &IEngine::connected, this, &ProxySpeedTester::onAsrServerConnected);
    connect(m_engine.get(), &IEngine::error, this, &ProxySpeedTester::onAsrServerConnectError);
    connect(m_engine.get(), &IEngine::disconnected, this,
            &ProxySpeedTester::onAsrServerDisconnected);
    m_limit.start();
    m_timer->start();
    m_engine->start();
}

void ProxySpeedTester::onAsrServerConnected() {
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerConnected";
    m_limit.stop();
    const QString proxy = m_engine->proxy;
    const QString ms = QString::number(m_timer->elapsed());
    if (!proxy.isEmpty())
        QLOG_DEBUG() << "通过代理服务器:" << proxy << " 连接 AIUI 服务器成功，用时：" << ms
                     << " ms";
    else
        QLOG_DEBUG() << "直连 AIUI 服务器成功，用时：" << ms << " ms";
    m_results.insert(proxy, m_timer->elapsed());
    m_engine->close();
}

void ProxySpeedTester::onAsrServerConnectError(QString, QString) {
    const QString proxy = m_engine->proxy;
    if (!proxy.isEmpty())
        QLOG_DEBUG() << "通过代理服务器:" << proxy << " 连接 AIUI 服务器失败";
    else
        QLOG_DEBUG() << "直连 AIUI 服务器失败";
    m_results.insert(proxy, -1);
}

void ProxySpeedTester::onAttemptLimit() {
    if (!m_engine)
        return;
    QLOG_DEBUG() << "代理连接超时:" << m_engine->proxy;
    m_results.insert(m_engine->proxy, -1);
    // The attempt ends here, whatever the socket reports later.
    ProxyAttempt::abort(m_engine.get(), this);
    onAsrServerDisconnected();
}

void ProxySpeedTester::onAsrServerDisconnected() {
    if (m_finished)
        return;
    m_limit.stop();
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerDisconnected";
    QLOG_DEBUG() << "断开与 AIUI 服务器连接！\n";
    ++m_index;
    if (m_index < TestConfig::instance()->proxyList().size()) {
        QTimer::singleShot(kPauseMs, this, &ProxySpeedTester::startTest);
        return;
    }
    finish();
}

void ProxySpeedTester::finish() {
    if (m_finished)
        return;
    QLOG_DEBUG() << "测试结束";
    m_finished = true;
    emit testFinished(m_results);
}
