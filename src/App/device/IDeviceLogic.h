#pragma once

#include <QObject>

class DeviceContext;

/// Base of every device logic: turns one device's reports into function requests. The device
/// context owns it.
class IDeviceLogic : public QObject {
    Q_OBJECT
public:
    /// Parent-less: its owner is the context, not a QObject tree.
    explicit IDeviceLogic(DeviceContext* context);
    ~IDeviceLogic() override;

    DeviceContext* context() const { return m_context; }

protected:
    DeviceContext* m_context = nullptr;
};
