// Linked into every test program of a ThreadSanitizer build (and into the *TsanTest programs).
//
// Debian's Qt 5 is not built with the sanitizer. Its QMutex, QReadWriteLock and
// QWaitCondition::wait lock inside libQt5Core with futexes, its event queue hands a queued call
// from one thread to another under its own locks, and a QThread ends and is waited for in its
// own code: the checker sees none of it, so two threads that take the same QMutex in turn, or
// a slot reading what the emitting thread wrote, look unsynchronised. The definitions below
// take the place of Qt's entry points in the program (a program's own symbols come before a
// library's), call Qt's own through RTLD_NEXT, and tell the checker what ordering Qt gave:
//  - a lock is an acquire after it is taken, a release before it is given up;
//  - posting an event to an object, queuing a call to it or asking for its deletion releases
//    on that object, and emitting a signal releases on the sender, before the call and again
//    after it (Qt copies the call's arguments inside it, then posts); the receiving object's
//    event(), or for objects of the GUI thread an application-wide event filter, acquires both
//    before the event runs, and so does a functor or member-function slot when it is called;
//  - a thread releases on its QThread when it finishes; QThread::wait and a true isFinished
//    acquire it.
// Calls Qt makes to itself are left alone; its own data is uninstrumented anyway.
//
// A read-write lock gets two clocks: readers acquire what writers released, writers also
// acquire what readers released, so two readers stay unordered as they are in fact.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>
#include <private/qobject_p.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

namespace {

template <typename F> F qtEntry(const char* mangledName) {
    void* entry = dlsym(RTLD_NEXT, mangledName);
    if (!entry) {
        std::fprintf(stderr, "TsanQtLocks: %s not found in Qt\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<F>(entry);
}

void acquire(const void* lock) {
    __tsan_acquire(const_cast<void*>(lock));
}
void release(const void* lock) {
    __tsan_release(const_cast<void*>(lock));
}

// The read clock of a read-write lock: an address inside the lock object that no other
// annotation uses.
const void* readClock(const QReadWriteLock* lock) {
    return reinterpret_cast<const char*>(lock) + 1;
}

// The read-write locks this thread holds, innermost last, and whether for writing: unlock()
// does not say which kind it ends. Plain data with no destructor, so it still serves locks
// taken while the thread's (or at exit the process's) destructors run, Qt Sql's clean-up among
// them. A hold beyond the last slot is not recorded, and its unlock releases as a write.
struct HeldReadWriteLocks {
    static constexpr int kSlots = 64;
    const QReadWriteLock* lock[kSlots];
    bool forWrite[kSlots];
    int count;
};
thread_local HeldReadWriteLocks t_held;

void holding(const QReadWriteLock* lock, bool forWrite) {
    if (t_held.count == HeldReadWriteLocks::kSlots)
        return;
    t_held.lock[t_held.count] = lock;
    t_held.forWrite[t_held.count] = forWrite;
    ++t_held.count;
}

void lockedForRead(const QReadWriteLock* lock) {
    acquire(lock);
    holding(lock, false);
}

void lockedForWrite(const QReadWriteLock* lock) {
    acquire(lock);
    acquire(readClock(lock));
    holding(lock, true);
}

// Releases into the clock of the kind of hold the thread ends; true when it was a write hold.
bool releaseReadWrite(const QReadWriteLock* lock) {
    bool forWrite = true;
    for (int i = t_held.count - 1; i >= 0; --i) {
        if (t_held.lock[i] == lock) {
            forWrite = t_held.forWrite[i];
            for (int j = i + 1; j < t_held.count; ++j) {
                t_held.lock[j - 1] = t_held.lock[j];
                t_held.forWrite[j - 1] = t_held.forWrite[j];
            }
            --t_held.count;
            break;
        }
    }
    release(forWrite ? static_cast<const void*>(lock) : readClock(lock));
    return forWrite;
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT {
    static const auto real = qtEntry<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT {
    static const auto real = qtEntry<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        acquire(this);
    return locked;
}

void QMutex::unlock() noexcept {
    static const auto real = qtEntry<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    release(this);
    real(this);
}

void QReadWriteLock::lockForRead() {
    static const auto real =
        qtEntry<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    real(this);
    lockedForRead(this);
}

bool QReadWriteLock::tryLockForRead() {
    static const auto real =
        qtEntry<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = real(this);
    if (locked)
        lockedForRead(this);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout) {
    static const auto real =
        qtEntry<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = real(this, timeout);
    if (locked)
        lockedForRead(this);
    return locked;
}

void QReadWriteLock::lockForWrite() {
    static const auto real =
        qtEntry<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    real(this);
    lockedForWrite(this);
}

bool QReadWriteLock::tryLockForWrite() {
    static const auto real =
        qtEntry<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = real(this);
    if (locked)
        lockedForWrite(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout) {
    static const auto real =
        qtEntry<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = real(this, timeout);
    if (locked)
        lockedForWrite(this);
    return locked;
}

void QReadWriteLock::unlock() {
    static const auto real = qtEntry<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    releaseReadWrite(this);
    real(this);
}

// A wait gives the mutex up and takes it again inside Qt.
bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline) {
    static const auto real = qtEntry<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    release(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time) {
    static const auto real = qtEntry<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    release(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lockedReadWriteLock, QDeadlineTimer deadline) {
    static const auto real = qtEntry<bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    const bool forWrite = releaseReadWrite(lockedReadWriteLock);
    const bool woken = real(this, lockedReadWriteLock, deadline);
    forWrite ? lockedForWrite(lockedReadWriteLock) : lockedForRead(lockedReadWriteLock);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lockedReadWriteLock, unsigned long time) {
    static const auto real = qtEntry<bool (*)(QWaitCondition*, QReadWriteLock*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    const bool forWrite = releaseReadWrite(lockedReadWriteLock);
    const bool woken = real(this, lockedReadWriteLock, time);
    forWrite ? lockedForWrite(lockedReadWriteLock) : lockedForRead(lockedReadWriteLock);
    return woken;
}

// Queued calls and posted events.

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority) {
    static const auto real = qtEntry<void (*)(QObject*, QEvent*, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    release(receiver);
    real(receiver, event, priority);
    release(receiver);
}

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex,
                           void** argv) {
    static const auto real = qtEntry<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    release(sender);
    real(sender, meta, localSignalIndex, argv);
    release(sender);
}

void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex, void** argv) {
    static const auto real =
        qtEntry<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    release(sender);
    real(sender, signalOffset, localSignalIndex, argv);
    release(sender);
}

namespace {

// The slot object of a functor or member-function connection, and of a queued functor call,
// wrapped so the call acquires what the emitter released on the sender and what the caller
// released on the wrapper: this holds whatever object (a plain QObject on a worker thread
// too) the call runs for. The call releases on the wrapper again, and its deletion (by
// whichever side lets it go last, after an atomic count inside Qt) acquires it.
class HandedSlot : public QtPrivate::QSlotObjectBase {
public:
    HandedSlot(QtPrivate::QSlotObjectBase* inner, const QObject* sender)
        : QSlotObjectBase(&HandedSlot::impl), m_inner(inner), m_sender(sender) {}

private:
    static void impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret) {
        auto* handed = static_cast<HandedSlot*>(self);
        switch (which) {
        case Call:
            acquire(handed);
            if (handed->m_sender)
                acquire(handed->m_sender);
            handed->m_inner->call(receiver, args);
            release(handed);
            break;
        case Compare:
            *ret = handed->m_inner->compare(args);
            break;
        case Destroy:
            acquire(handed);
            handed->m_inner->destroyIfLastRef();
            delete handed;
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_inner;
    const QObject* m_sender;
};

} // namespace

QMetaObject::Connection QObject::connectImpl(const QObject* sender, void** signal,
                                             const QObject* receiver, void** slotPtr,
                                             QtPrivate::QSlotObjectBase* slot,
                                             Qt::ConnectionType type, const int* types,
                                             const QMetaObject* senderMetaObject) {
    using Real = QMetaObject::Connection (*)(const QObject*, void**, const QObject*, void**,
                                             QtPrivate::QSlotObjectBase*, Qt::ConnectionType,
                                             const int*, const QMetaObject*);
    static const auto real =
        qtEntry<Real>("_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14"
                      "ConnectionTypeEPKiPK11QMetaObject");
    return real(sender, signal, receiver, slotPtr, slot ? new HandedSlot(slot, sender) : slot, type,
                types, senderMetaObject);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
    static const auto real =
        qtEntry<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
            "ConnectionTypeEPv");
    QtPrivate::QSlotObjectBase* handed = slot ? new HandedSlot(slot, nullptr) : nullptr;
    if (handed)
        release(handed);
    release(object);
    const bool invoked = real(object, handed, type, ret);
    release(object);
    return invoked;
}

bool QMetaObject::invokeMethod(QObject* obj, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                               QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                               QGenericArgument a8, QGenericArgument a9) {
    using Real = bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument);
    static const auto real = qtEntry<Real>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
        "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    release(obj);
    const bool invoked = real(obj, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    release(obj);
    return invoked;
}

bool QMetaMethod::invoke(QObject* object, Qt::ConnectionType connectionType,
                         QGenericReturnArgument returnValue, QGenericArgument val0,
                         QGenericArgument val1, QGenericArgument val2, QGenericArgument val3,
                         QGenericArgument val4, QGenericArgument val5, QGenericArgument val6,
                         QGenericArgument val7, QGenericArgument val8,
                         QGenericArgument val9) const {
    using Real = bool (*)(const QMetaMethod*, QObject*, Qt::ConnectionType, QGenericReturnArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                          QGenericArgument, QGenericArgument);
    static const auto real = qtEntry<Real>(
        "_ZNK11QMetaMethod6invokeEP7QObjectN2Qt14ConnectionTypeE22QGenericReturnArgument"
        "16QGenericArgumentS5_S5_S5_S5_S5_S5_S5_S5_S5_");
    release(object);
    const bool invoked = real(this, object, connectionType, returnValue, val0, val1, val2, val3,
                              val4, val5, val6, val7, val8, val9);
    release(object);
    return invoked;
}

void QObject::deleteLater() {
    static const auto real = qtEntry<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    release(this);
    real(this);
    release(this);
}

namespace {

void delivering(QObject* receiver, QEvent* event) {
    acquire(receiver);
    if (event->type() == QEvent::MetaCall) {
        if (const QObject* sender = static_cast<QAbstractMetaCallEvent*>(event)->sender())
            acquire(sender);
    }
}

// Events for the objects of the GUI thread, Qt's own classes (the application object, timers)
// among them, whose event() Qt calls inside its library.
class DeliveryFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        delivering(watched, event);
        return false;
    }
};

void installDeliveryFilter() {
    QCoreApplication::instance()->installEventFilter(
        new DeliveryFilter(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDeliveryFilter)

bool QObject::event(QEvent* event) {
    static const auto real = qtEntry<bool (*)(QObject*, QEvent*)>("_ZN7QObject5eventEP6QEvent");
    delivering(this, event);
    return real(this, event);
}

bool QThread::event(QEvent* event) {
    static const auto real = qtEntry<bool (*)(QThread*, QEvent*)>("_ZN7QThread5eventEP6QEvent");
    delivering(this, event);
    return real(this, event);
}

// Threads.

void QThread::start(Priority priority) {
    static const auto real =
        qtEntry<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    static const char* const hooked = "_pelorin_tsan_finish_hook";
    if (!property(hooked).toBool()) {
        setProperty(hooked, true);
        // Runs on the finishing thread, after run() and before wait() returns.
        connect(
            this, &QThread::finished, this, [this] { release(this); }, Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline) {
    static const auto real =
        qtEntry<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = real(this, deadline);
    if (finished)
        acquire(this);
    return finished;
}

bool QThread::wait(unsigned long time) {
    static const auto real = qtEntry<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool finished = real(this, time);
    if (finished)
        acquire(this);
    return finished;
}

bool QThread::isFinished() const {
    static const auto real = qtEntry<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    const bool finished = real(this);
    if (finished)
        acquire(this);
    return finished;
}
