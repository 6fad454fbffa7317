#pragma once

#include "device/ContextContainer.h"

#include <memory>
#include <vector>

/// A context holder that hands a new context on to the holders bound to it.
class IContextBinder : public ContextContainer {
public:
    IContextBinder();
    ~IContextBinder() override;

    /// Stores the context, then gives it to every bound binder in order, each followed by its
    /// `onContextChanged`. Walks a copy of the list, so binding during the walk is safe.
    void setContext(DeviceContext* context) override;
    /// Called on a bound binder after it received a new context.
    virtual void onContextChanged() = 0;

    /// Appends a binder (not owned; no check for duplicates).
    void bind(IContextBinder* binder);

private:
    std::unique_ptr<std::vector<IContextBinder*>> binders;
};
