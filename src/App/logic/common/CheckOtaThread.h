#pragma once

#include <QThread>

#include <atomic>

class DeviceHardwareInfo;
typedef struct hid_device_ hid_device;

/// Asks a device's firmware-update interface whether it takes an update: one query, one
/// answer within about two seconds, exactly one `signalResult`.
class CheckOtaThread : public QThread {
    Q_OBJECT
public:
    /// Finds and opens the interface after the device's own (`interfaceNumber` + 1).
    explicit CheckOtaThread(const DeviceHardwareInfo& info, QObject* parent = nullptr);
    ~CheckOtaThread() override;

    /// Writes the query; call on the creating thread right after `start`.
    void checkFirmwareCode();
    /// Time limit for the answer, counted from the query.
    static constexpr qint64 AnswerLimitMs = 2000;

signals:
    void signalResult(bool success);

protected:
    void run() override;

private:
    void finish(bool result);

    unsigned short m_vendorId = 0;
    unsigned short m_productId = 0;
    int m_interface = 0;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_notOpen{true};
    /// Set when the query could not be written: the reader ends the check.
    std::atomic<bool> m_writeFailed{false};
    hid_device* m_handle = nullptr;
    /// Set before the thread starts, so the limit cannot fire before the query is written.
    std::atomic<qint64> m_queryMs{0};
};
