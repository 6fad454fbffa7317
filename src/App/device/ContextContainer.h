#pragma once

#include <QString>
#include <QVariant>

class DeviceContext;

/// Mix-in base of everything that acts for one device and so holds that device's context.
class ContextContainer {
public:
    ContextContainer() = default;
    virtual ~ContextContainer();

    DeviceContext* context() const { return m_context; }
    /// Overrides store the pointer as this does, then may react to the new device.
    virtual void setContext(DeviceContext* context);

    /// The named field of the held device's settings record; invalid without context or record.
    QVariant settingValue(const QString& field) const;

protected:
    DeviceContext* m_context = nullptr;
};
