#pragma once

#include <QDir>
#include <QLockFile>
#include <QString>

namespace testsupport {

/// Holds a machine-wide lock on a fixed loopback port for its lifetime. ctest's resource locks
/// only order the tests of one run; test runs of other build trees on the same machine bind the
/// same port, and without this they would steal each other's traffic or fail to bind.
class FixedPortLock {
public:
    explicit FixedPortLock(quint16 port, int waitMs = 60000)
        : m_lock(QDir::tempPath() + QStringLiteral("/pelorin-test-port-%1.lock").arg(port)) {
        // A holder that died is detected by its process id; a live one is waited for.
        m_lock.setStaleLockTime(0);
        m_locked = m_lock.tryLock(waitMs);
    }
    bool locked() const { return m_locked; }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

} // namespace testsupport
