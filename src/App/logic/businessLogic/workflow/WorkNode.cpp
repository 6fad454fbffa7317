/*
 * Runs one chain link. start and stop call the handler first and then recurse into the next nodes,
 * and passToNext fans a message out to them. Each walk copies the next-node list under the mutex
 * and iterates the copy without the lock, so nodes can be added or cleared while a walk runs.
 */
#include "logic/businessLogic/workflow/WorkNode.h"

#include "util/LogStat.h"

WorkNode::WorkNode(const QString& name, QSharedPointer<IWorkHandle> handler)
    : m_name(name), m_handler(std::move(handler)) {}

WorkNode::~WorkNode() = default;

std::list<QSharedPointer<IWorkNode>> WorkNode::snapshot() const {
    std::lock_guard<std::mutex> lock(m_nextMutex);
    return m_nextNodes;
}

bool WorkNode::start() {
    if (m_handler)
        m_handler->startHandle();
    // Called outside the lock: a next node's start may relink this very chain.
    for (const QSharedPointer<IWorkNode>& node : snapshot())
        node->start();
    // The state is set only after every next node has started; the handlers' results are ignored,
    // so start always reports true.
    m_state = 0;
    return true;
}

bool WorkNode::stop() {
    if (m_handler)
        m_handler->stopHandle();
    for (const QSharedPointer<IWorkNode>& node : snapshot())
        node->stop();
    m_state = 2;
    return true;
}

QSharedPointer<WorkData> WorkNode::handle(QSharedPointer<WorkData> data) {
    if (!m_handler)
        return {};
    return m_handler->messageHandle(std::move(data));
}

bool WorkNode::passToNext(QSharedPointer<WorkData> data) {
    for (const QSharedPointer<IWorkNode>& node : snapshot())
        node->handle(data);
    return true;
}

void WorkNode::addNextNode(QSharedPointer<IWorkNode> pIWorkNode) {
    if (!pIWorkNode) {
        QLOG_ERROR_STAT("pIWorkNode can not be null");
        return;
    }
    std::lock_guard<std::mutex> lock(m_nextMutex);
    m_nextNodes.push_back(std::move(pIWorkNode));
}

void WorkNode::clearNextNodes() {
    std::list<QSharedPointer<IWorkNode>> released;
    {
        std::lock_guard<std::mutex> lock(m_nextMutex);
        released.swap(m_nextNodes);
    }
    // The last references may go here, and a node's destructor must not run under our lock.
}

QSharedPointer<IWorkHandle> WorkNode::handler() const {
    return m_handler;
}

int WorkNode::state() const {
    return m_state;
}

QString WorkNode::name() const {
    return m_name;
}
