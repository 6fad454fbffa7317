/*
 * Stores the device context for objects acting for one device, and reads that device's setting
 * fields by name through it.
 */
#include "device/ContextContainer.h"

#include "device/BaseSetting.h"
#include "device/DeviceContext.h"

ContextContainer::~ContextContainer() = default;

void ContextContainer::setContext(DeviceContext* context) {
    m_context = context;
}

QVariant ContextContainer::settingValue(const QString& field) const {
    if (!m_context || !m_context->setting)
        return QVariant();
    return m_context->setting->value(field);
}
