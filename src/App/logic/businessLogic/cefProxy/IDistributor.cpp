#include "IDistributor.h"

#include "QsLog.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
// Registration runs during static initialisation, lookups on the GUI and REST threads, and the
// quit path clears from a worker thread: every access goes through the lock.
struct Registry {
    QReadWriteLock lock;
    QMap<IDistributor::Key, IDistributor::EntryPtr> map;
};

Registry& registry() {
    static Registry shared;
    return shared;
}
} // namespace

bool IDistributor::Key::operator<(const Key& other) const {
    if (kind != other.kind)
        return kind < other.kind;
    return QString::compare(name, other.name, Qt::CaseSensitive) < 0;
}

IDistributor& IDistributor::instance() {
    static IDistributor distributor;
    return distributor;
}

void IDistributor::registerQuery(const QString& name, const QString& description,
                                 const Handler& handler, bool runOnMainThread) {
    const QString trimmed = name.trimmed();
    auto entry = std::make_shared<Entry>();
    entry->kind = 1;
    entry->name = trimmed;
    entry->description = description;
    entry->handler = handler;
    entry->runOnMainThread = runOnMainThread;

    Registry& r = registry();
    bool duplicate = false;
    {
        QWriteLocker lock(&r.lock);
        const Key key{1, trimmed};
        if (r.map.contains(key))
            duplicate = true;
        else
            r.map.insert(key, std::move(entry));
    }
    if (duplicate) {
        QLOG_FATAL() << "Method is duplicated - " + trimmed;
    }
}

IDistributor::EntryPtr IDistributor::find(int kind, const QString& name) const {
    Registry& r = registry();
    QReadLocker lock(&r.lock);
    return r.map.value(Key{kind, name.trimmed()});
}

void IDistributor::clear() {
    QMap<Key, EntryPtr> dropped;
    Registry& r = registry();
    {
        QWriteLocker lock(&r.lock);
        dropped.swap(r.map);
    }
    // Released outside the lock; a caller still running an entry keeps it alive by its handle.
}

QList<IDistributor::EntryPtr> IDistributor::entries() const {
    Registry& r = registry();
    QReadLocker lock(&r.lock);
    return r.map.values();
}

int IDistributor::size() const {
    Registry& r = registry();
    QReadLocker lock(&r.lock);
    return r.map.size();
}
