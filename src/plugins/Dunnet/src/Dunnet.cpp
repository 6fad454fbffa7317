#include "Dunnet.h"

#include "AppServerTester.h"
#include "PingHost.h"

#include "QsLog.h"

namespace {

// A run may be replaced from inside its own result's emission: the old object then goes
// once that emission has returned, never while its handler is on the stack.
template <typename T> void deleteLaterDeleter(T* object) {
    object->deleteLater();
}

} // namespace

Dunnet::Dunnet() = default;

Dunnet::~Dunnet() = default;

void Dunnet::chooseServer(const QStringList& servers) {
    QLOG_DEBUG() << "Dunnet::chooseServer:" << servers;
    if (m_tester)
        disconnect(m_tester.data(), nullptr, this, nullptr);
    m_tester = QSharedPointer<AppServerTester>(new AppServerTester(servers),
                                               &deleteLaterDeleter<AppServerTester>);
    connect(m_tester.data(), &AppServerTester::allFinished, this, &Dunnet::allFinished);
}

void Dunnet::testServer(const QString& server) {
    if (m_check)
        disconnect(m_check.data(), nullptr, this, nullptr);
    m_check = QSharedPointer<PingHost>(new PingHost(server), &deleteLaterDeleter<PingHost>);
    connect(m_check.data(), &PingHost::connectFinished, this, &Dunnet::connectFinished);
}

void Dunnet::allFinished(QString best) {
    if (m_tester)
        disconnect(m_tester.data(), &AppServerTester::allFinished, this, &Dunnet::allFinished);
    emit bestServer(best);
}

void Dunnet::connectFinished(bool usable) {
    if (m_check)
        disconnect(m_check.data(), &PingHost::connectFinished, this, &Dunnet::connectFinished);
    emit serverUsable(usable);
}
