#pragma once

#include "logic/businessLogic/workflow/WorkData.h"

#include <QSharedPointer>

/// One link of a voice function's chain. Nodes are owned through a QSharedPointer of their
/// concrete class, whose deleter destroys that class; the destructor is protected so that no
/// one deletes a node through this face.
class IWorkNode {
public:
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual QSharedPointer<WorkData> handle(QSharedPointer<WorkData> data) = 0;

protected:
    IWorkNode() = default;
    ~IWorkNode() = default;
    IWorkNode(const IWorkNode&) = default;
    IWorkNode& operator=(const IWorkNode&) = default;
};
