/*
 * Only forwards the name and handler to WorkNode and adds no behaviour.
 */
#include "logic/businessLogic/workflow/AsynWorkNode.h"

AsynWorkNode::AsynWorkNode(const QString& name, QSharedPointer<IWorkHandle> handler)
    : WorkNode(name, std::move(handler)) {}

AsynWorkNode::~AsynWorkNode() = default;
