#pragma once

#include "logic/common/OtaPacket.h"
#include "logic/common/OtaSession.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QTimer;
class UsbOtaThread;
namespace Ui {
class UsbOtaDialog;
}

/// Developer tool for updating a USB HID device's firmware by hand: pick any HID interface,
/// open it, load an image, download it and watch the exchange.
class UsbOtaDialog : public QDialog {
    Q_OBJECT
public:
    explicit UsbOtaDialog(QWidget* parent = nullptr);
    ~UsbOtaDialog() override;

    /// 0 when the image is loaded, -1 when it is refused (each case with its message).
    int loadBinFile(const QString& path);
    UsbOtaThread* otaThread() const { return m_thread; }
    bool isDownloading() const { return m_downloading; }
    const OtaSession& session() const { return m_session; }

    static constexpr int WatchdogPeriodMs = 100;
    static constexpr int WatchdogTicks = 80;

public slots:
    void usbreceivedata(const QByteArray& data);
    void usbconnect(QString dev_str);
    void usbdisconnect();
    void usbsenderror(QString msg);
    void ota_recv_cmd(uint8_t* data, uint16_t len);
    void ota_send_cmd(cmd_type command);
    void ota_start();
    void ota_stop(uint8_t status);
    uint32_t app_otas_crc_cal(uint32_t firmware_length);
    void mytimer_timeout();
    void otatimer_timeout();

    void on_pushButton_openclose_clicked();
    void on_pushButton_clearReceive_clicked();
    void on_pushButton_OpenFile_clicked();
    void on_pushButton_StartDownload_clicked();
    void on_pushButton_refresh_clicked();
    void on_comboBox_device_list_currentIndexChanged(int index);

public:
    /// The unused frame check of the device's tool protocol: CRC-16/MODBUS over the first
    /// (count mod 256) bytes.
    static uint16_t ota_crc16(const uint8_t* data, int count);
    /// True when the frame's last two bytes (little-endian) hold the CRC-16 of its body;
    /// byte 1 is the frame length.
    static bool ota_frame_check(const uint8_t* frame);
    static uint32_t ota_crc_update(uint32_t crc, const uint8_t* data, size_t count);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void warn(const QString& title, const QString& text);
    void append(const QString& text);
    void giveUp();
    void enableStartWhenReady();

    std::unique_ptr<Ui::UsbOtaDialog> m_form;
    UsbOtaThread* m_thread = nullptr;
    QTimer* m_mytimer = nullptr;
    QTimer* m_otatimer = nullptr;
    int m_count = 0;
    int m_timeoutThreshold = WatchdogTicks;
    bool m_downloading = false;
    int m_maxFirmwareSize = 983040;
    QByteArray m_firmware;
    qint64 m_startTime = 0;
    qint64 m_endTime = 0;
    OtaSession m_session;
};
