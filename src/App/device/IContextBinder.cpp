/*
 * Passes a context down to bound binders: each one receives it through its own setContext before
 * its onContextChanged runs. The list exists only after the first bind.
 */
#include "device/IContextBinder.h"

IContextBinder::IContextBinder() = default;

IContextBinder::~IContextBinder() = default;

void IContextBinder::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    if (!binders)
        return;
    const std::vector<IContextBinder*> snapshot = *binders;
    for (IContextBinder* binder : snapshot) {
        binder->setContext(context);
        binder->onContextChanged();
    }
}

void IContextBinder::bind(IContextBinder* binder) {
    if (!binders)
        binders = std::make_unique<std::vector<IContextBinder*>>();
    binders->push_back(binder);
}
