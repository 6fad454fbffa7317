#pragma once

#include "logic/businessLogic/workflow/WorkNode.h"

/// The kind of node the builders make for the head and speech levels of a chain; it behaves
/// exactly as a `WorkNode` and handles each message at once on the caller's thread.
class AsynWorkNode : public WorkNode {
public:
    AsynWorkNode(const QString& name, QSharedPointer<IWorkHandle> handler);
    ~AsynWorkNode() override;
};

using AsynWorkNodePointer = QSharedPointer<AsynWorkNode>;
