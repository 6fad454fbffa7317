#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/IWorkNode.h"

#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <list>
#include <mutex>

/// A named node with one handler and any number of next nodes, started, stopped and fed in the
/// order the next nodes were added. The dispatcher relinks it on the GUI thread while results
/// pass through it on an engine's thread, so the next-node list is guarded and walked as a
/// snapshot: a node being removed may still receive the message already on its way.
class WorkNode : public IWorkNode {
public:
    WorkNode(const QString& name, QSharedPointer<IWorkHandle> handler);
    virtual ~WorkNode();
    WorkNode(const WorkNode&) = delete;
    WorkNode& operator=(const WorkNode&) = delete;

    /// The handler's start, then each next node's; state 0.
    bool start() override;
    /// The handler's stop, then each next node's; state 2.
    bool stop() override;
    /// The handler's `messageHandle`, whatever the state or message type.
    QSharedPointer<WorkData> handle(QSharedPointer<WorkData> data) override;

    /// Hands the message to every next node in order, on the caller's thread.
    bool passToNext(QSharedPointer<WorkData> data);
    /// A null node is refused with an error (also sent to the statistics).
    void addNextNode(QSharedPointer<IWorkNode> pIWorkNode);
    void clearNextNodes();

    QSharedPointer<IWorkHandle> handler() const;
    /// 3 created, 0 started, 2 stopped; 1 while a stop is scheduled.
    int state() const;
    /// The dispatcher marks the stop it has scheduled (1); start and stop set the others.
    void setState(int state) { m_state = state; }
    QString name() const;

private:
    std::list<QSharedPointer<IWorkNode>> snapshot() const;

    const QString m_name;
    std::atomic<int> m_state{3};
    const QSharedPointer<IWorkHandle> m_handler;
    mutable std::mutex m_nextMutex;
    std::list<QSharedPointer<IWorkNode>> m_nextNodes;
};

using WorkNodePointer = QSharedPointer<WorkNode>;
