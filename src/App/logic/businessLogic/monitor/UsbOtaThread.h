#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

typedef struct hid_device_ hid_device;

/// One row of the process-wide HID device table; it owns copies of the enumeration's texts.
struct UsbDeviceEntry {
    QString path;
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    QString serialNumber;
    QString manufacturer;
    QString product;
    int interfaceNumber = 0;
};

/// The channel to a device's firmware-update interface: opens it by vendor, product and
/// interface number, reads its 64-byte reports on its own thread, writes 65-byte reports.
/// The reader owns the open handle and is the only one to close it.
class UsbOtaThread : public QThread {
    Q_OBJECT
public:
    static constexpr int MaxDevices = 100;
    using DeviceTable = std::array<UsbDeviceEntry, MaxDevices>;

    explicit UsbOtaThread(QObject* parent = nullptr);
    /// Stops the loop and waits for it, so the handle is released.
    ~UsbOtaThread() override;

    /// Enumerates every HID interface into the process-wide table (GUI thread only).
    static const DeviceTable& refreshDeviceList();
    static const DeviceTable& deviceList();

    void setTarget(unsigned short vendorId, unsigned short productId, int interfaceNumber);
    unsigned short targetVendorId() const { return m_vendorId; }
    unsigned short targetProductId() const { return m_productId; }
    int targetInterface() const { return m_interface; }

    /// Opens the last enumerated interface matching the target; `usb_connect` has reached
    /// direct receivers when it returns true, `usb_send_error("nullptr")` when false.
    bool openDevice();
    /// Report id 0, `count` bytes (at most 64), zeros up to 65 bytes; skipped when closed.
    void send(const uint8_t* data, int count);
    void disconnectDevice();
    void requestClose();
    void resume();
    int isClosed() const;
    void requestStop();
    /// Passes of the read loop so far, for telling a waiting loop from a spinning one.
    quint64 loopPasses() const { return m_passes; }

signals:
    void new_data(const QByteArray& data);
    void usb_connect(QString dev_str);
    void usb_disconnect();
    void usb_send_error(QString msg);

protected:
    void run() override;

private:
    /// Closes the handle; the reader thread (or this object when no reader runs) calls it.
    void releaseHandle(const char* logLine);
    /// Closes `device` if it is still the handle and still marked closed: the reader's view
    /// of both can be older than an open that has replaced them since.
    void releaseClosedHandle(hid_device* device);
    void closeReleased(hid_device* device, const char* logLine);
    hid_device* handle() const;
    /// The device was disconnected or never finished opening: the reader may close it.
    bool closeRequested() const;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{true};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_closed{1};
    std::atomic<bool> m_opening{false};
    std::atomic<quint64> m_passes{0};
    const uint8_t m_reportId = 0;
    unsigned short m_vendorId = 0;
    unsigned short m_productId = 0;
    int m_interface = 0;
    qint64 m_probeMs = 0;
    /// Guards the handle between a write on the user's thread and the reader's close.
    mutable std::mutex m_handleMutex;
    hid_device* m_handle = nullptr;
};
