#pragma once

#include "logic/businessLogic/workflow/WorkData.h"

#include <QSharedPointer>

/// What a work node does: start and stop its part of a voice function and take its messages.
class IWorkHandle {
public:
    virtual ~IWorkHandle();
    virtual bool startHandle() = 0;
    virtual bool stopHandle() = 0;
    /// Every handler of the system returns an empty pointer; the result is not passed on.
    virtual QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) = 0;
};
