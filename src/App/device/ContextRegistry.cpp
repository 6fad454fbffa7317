/*
 * Keeps a process-wide table, keyed by context address and guarded by one mutex, of each living
 * device context's pin count, retired mark and life number. A context enrols on construction and
 * withdraws on destruction, and pins raise its count. A context is deleted only once it is retired
 * and its count is zero, whichever happens last. Deletion runs outside the lock, because the
 * destructor withdraws and so takes the same lock again.
 */
#include "device/ContextRegistry.h"

#include "QsLog.h"
#include "device/DeviceContext.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// pins counts the ContextPin objects holding the context; life is the enrolment number that tells
// apart contexts reusing one address.
struct Entry {
    int pins = 0;
    bool retired = false;
    quint64 life = 0;
};

// Marks start at 1 so that 0 never names a context.
quint64 g_lastLife = 0;

QMutex& registryLock() {
    static QMutex lock;
    return lock;
}

QHash<const DeviceContext*, Entry>& entries() {
    static QHash<const DeviceContext*, Entry> table;
    return table;
}

// Listener objects, windows and timers of a context belong to the GUI thread, so it is
// deleted there, whichever thread let it go last.
void deleteOnGuiThread(DeviceContext* context) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue to, so the context is deleted
    // on the calling thread.
    if (!app || QThread::currentThread() == app->thread()) {
        delete context;
        return;
    }
    // Queued to the application object, so the delete runs later in the GUI thread's event loop.
    QMetaObject::invokeMethod(
        app, [context] { delete context; }, Qt::QueuedConnection);
}

} // namespace

void ContextRegistry::enrol(const DeviceContext* context) {
    QMutexLocker lock(&registryLock());
    Entry entry;
    // Pre-incremented under the lock: the first context gets 1, the next 2, and so on.
    entry.life = ++g_lastLife;
    entries().insert(context, entry);
}

void ContextRegistry::withdraw(const DeviceContext* context) {
    int pins = 0;
    {
        QMutexLocker lock(&registryLock());
        // take() removes the entry; for an address never enrolled it yields a default Entry, whose
        // 0 pins log nothing.
        pins = entries().take(context).pins;
    }
    if (pins > 0)
        QLOG_ERROR() << "A device context was deleted while" << pins << "pins held it";
}

ContextPin ContextRegistry::pin(DeviceContext* context) {
    if (!context)
        return ContextPin();
    QMutexLocker lock(&registryLock());
    const auto it = entries().find(context);
    if (it == entries().end() || it->retired)
        return ContextPin();
    ++it->pins;
    return ContextPin(context);
}

quint64 ContextRegistry::lifeOf(const DeviceContext* context) {
    QMutexLocker lock(&registryLock());
    return entries().value(context).life;
}

ContextPin ContextRegistry::pin(DeviceContext* context, quint64 life) {
    if (!context || life == 0)
        return ContextPin();
    QMutexLocker lock(&registryLock());
    const auto it = entries().find(context);
    // A stale life gives an empty pin: for example, 3 remembered while a new context at the same
    // address has 5.
    if (it == entries().end() || it->retired || it->life != life)
        return ContextPin();
    ++it->pins;
    return ContextPin(context);
}

void ContextRegistry::unpin(DeviceContext* context) {
    bool last = false;
    {
        QMutexLocker lock(&registryLock());
        const auto it = entries().find(context);
        if (it == entries().end())
            return;
        --it->pins;
        // Deletion happens only when the count falls to 0 on a context already retired; otherwise
        // retire() deletes it when that is called.
        last = it->pins == 0 && it->retired;
    }
    if (last)
        deleteOnGuiThread(context);
}

bool ContextRegistry::retire(DeviceContext* context) {
    if (!context)
        return false;
    bool now = false;
    {
        QMutexLocker lock(&registryLock());
        const auto it = entries().find(context);
        if (it == entries().end() || it->retired)
            return false;
        it->retired = true;
        now = it->pins == 0;
    }
    if (now)
        deleteOnGuiThread(context);
    return true;
}

bool ContextRegistry::isRetired(const DeviceContext* context) {
    QMutexLocker lock(&registryLock());
    const auto it = entries().constFind(context);
    // An unknown address counts as retired, which covers a context already withdrawn.
    return it == entries().constEnd() || it->retired;
}

int ContextRegistry::livingCount() {
    QMutexLocker lock(&registryLock());
    return entries().size();
}

int ContextRegistry::pinCount(const DeviceContext* context) {
    QMutexLocker lock(&registryLock());
    return entries().value(context).pins;
}
