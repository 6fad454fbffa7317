/*
 * Answers the floating windows' settings reads from the container's bound device record, falling
 * back to one shared default pointer record.
 */
#include "form/floating/FloatingSettings.h"

#include "device/ContextContainer.h"
#include "device/DeviceContext.h"
#include "device/pointer/common/PointerSetting.h"

namespace FloatingSettings {

namespace {

const PointerSetting& defaults() {
    // Built on first use and shared by every caller; only read, never written.
    static const PointerSetting record;
    return record;
}

} // namespace

bool hasRecord(const ContextContainer& container) {
    return container.context() && container.context()->setting;
}

QVariant value(const ContextContainer& container, const QString& field) {
    if (hasRecord(container))
        return container.context()->setting->value(field);
    return defaults().value(field);
}

int kind(const ContextContainer& container) {
    return hasRecord(container) ? container.context()->setting->settingKind()
                                : defaults().settingKind();
}

} // namespace FloatingSettings
