#pragma once

#include "logic/common/OtaPacket.h"
#include "logic/common/OtaSession.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class CheckOtaThread;
class DeviceHardwareInfo;
class QTimer;
class UsbOtaThread;

/// Firmware update of a USB HID device on its update interface (the one after the listener's):
/// the probe that asks whether the device takes an update, and the update itself, one at a time.
class UsbOtaHelper : public QObject {
    Q_OBJECT
public:
    static UsbOtaHelper* instance();
    explicit UsbOtaHelper(QObject* parent = nullptr);
    ~UsbOtaHelper() override;

    /// Starts a probe; the answer arrives as `checkOtaResult`.
    void checkFirmware(const DeviceHardwareInfo& info);
    /// Starts an update of the image at `path`; refused while one runs. Progress arrives as
    /// `upgradeProgress`, a failure as `upgradeFailed`.
    void startUsbThread(const QString& path, const DeviceHardwareInfo& info);
    void setDevice(const DeviceHardwareInfo& info);
    /// 0 when the image is loaded, -1 when it cannot be read, is too big or too small.
    int loadBinFile(const QString& path);
    void stopOta();
    bool isUpdating() const { return m_thread != nullptr; }
    const OtaSession& session() const { return m_session; }

    static constexpr int MaxFirmwareSize = 983040;

public slots:
    void checkResult(bool result);
    void usbreceivedata(const QByteArray& data);
    void usbconnect(QString dev_str);
    void usbdisconnect();
    void usbsenderror(QString msg);
    void ota_recv_cmd(uint8_t* data, uint16_t len);
    void ota_send_cmd(cmd_type command);
    void ota_start();
    void ota_stop(uint8_t status);
    uint32_t app_otas_crc_cal(uint32_t firmware_length);
    void otatimer_timeout();

signals:
    void upgradeProgress(int val);
    void checkOtaResult(bool sucess);
    /// An update that was started and could not finish; `reason` is for the user.
    void upgradeFailed(QString reason);

private:
    void failStart(const QString& reason);

    std::unique_ptr<UsbOtaThread> m_thread;
    QByteArray m_firmware;
    QTimer* m_otatimer = nullptr;
    int m_maxFirmwareSize = MaxFirmwareSize;
    qint64 m_startTime = 0;
    qint64 m_endTime = 0;
    QPointer<CheckOtaThread> m_checkThread;
    OtaSession m_session;
};
