#pragma once

#include "logic/businessLogic/workflow/IRecordCallback.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/WorkData.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace workflowtest {

/// A shared journal the fakes write "<name>.<event>" into, in call order.
class Journal {
public:
    void add(const QString& entry) {
        QMutexLocker lock(&m_mutex);
        m_entries << entry;
    }
    QStringList entries() const {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    QStringList matching(const QString& suffix) const { return entries().filter(suffix); }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
};

/// A handler that journals its calls; `expected` >= 0 makes it test the message type as the
/// result handlers do.
class JournalHandler : public IWorkHandle {
public:
    JournalHandler(std::shared_ptr<Journal> journal, const QString& name, int expected = -1)
        : journal(std::move(journal)), name(name), expected(expected) {}
    bool startHandle() override {
        journal->add(name + QStringLiteral(".start"));
        return true;
    }
    bool stopHandle() override {
        journal->add(name + QStringLiteral(".stop"));
        return true;
    }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override {
        ++messages;
        last = data.data();
        lastPayload = data ? data->payload : nullptr;
        if (expected >= 0 && (!data || !data->checkType(expected)))
            return {};
        if (expected >= 0)
            journal->add(name + QStringLiteral(".message"));
        return {};
    }

    std::shared_ptr<Journal> journal;
    QString name;
    int expected;
    std::atomic<int> messages{0};
    /// Only for comparison: the message is gone once its hand-over returns.
    std::atomic<WorkData*> last{nullptr};
    std::atomic<const void*> lastPayload{nullptr};
};

/// Keeps its own copy of every chunk a source delivers (the source's bytes are borrowed).
class ChunkCollector : public IRecordCallback {
public:
    void onData(const QByteArray* data) override {
        chunks << (data ? QByteArray(data->constData(), data->size()) : QByteArray());
        if (onChunk)
            onChunk(chunks.last());
    }
    QByteArray joined() const { return chunks.join(); }

    QList<QByteArray> chunks;
    std::function<void(const QByteArray&)> onChunk;
};

} // namespace workflowtest
