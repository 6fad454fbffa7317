#pragma once

#include <QObject>

class DeviceContext;

/// One key event of a device, from a HID report or from keyboard messages.
struct KeyEventRecord {
    int clickCount = 1;
    /// Milliseconds since the previous click of the key.
    int clickIntervel = 0;
    int key = 0;
    /// Qt modifier bits.
    int modifiers = 0;
    /// 0 click, 1 held, 2 released.
    int KeyPressStatus = 0;
    int reserved = 1;
};

/// Base of every device logic: turns one device's reports into function requests. The device
/// context owns it.
class IDeviceLogic : public QObject {
    Q_OBJECT
public:
    /// Parent-less: its owner is the context, not a QObject tree.
    explicit IDeviceLogic(DeviceContext* context);
    ~IDeviceLogic() override;

    DeviceContext* context() const { return m_context; }

    /// A key report (key code in byte 5) or identification reply of the device.
    virtual void handleData(const char* data, int length);
    // Each returns true when it consumed the event; the base consumes nothing.
    virtual bool resolveKey(KeyEventRecord& record);
    virtual bool handleShortcut(KeyEventRecord& record);
    virtual bool handleKeyValue(KeyEventRecord& record);
    virtual bool handleCombineKey(KeyEventRecord& record);

protected:
    DeviceContext* m_context = nullptr;
};
