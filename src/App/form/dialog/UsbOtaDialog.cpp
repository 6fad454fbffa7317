/*
 * Flashes a .bin firmware image to a USB HID device. A UsbOtaThread owns the device and reports
 * connect, disconnect, send errors and incoming data through signals. The user refreshes the
 * device list, picks a target, opens it, and loads an image from a file dialog or by drag and
 * drop. Starting a download hands the image to an OtaSession. A 1 ms timer then polls the session,
 * which decides what to send, when to reset the device and when to fail, and every 64-byte reply
 * is fed back to the session. A second, watchdog timer counts its periods since the last send;
 * `m_count` is reset on each send, and the download is abandoned at `m_timeoutThreshold`.
 */
#include "form/dialog/UsbOtaDialog.h"

#include "QsLog.h"
#include "logic/businessLogic/monitor/UsbOtaThread.h"
#include "qui/QUIHelper.h"
#include "ui_UsbOtaDialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <cstring>

namespace {

// Each byte takes six characters, "0X", two hex digits and two spaces, which is why `count * 6` is
// reserved.
QString hexLine(const uint8_t* data, int count) {
    QString line;
    line.reserve(count * 6);
    for (int i = 0; i < count; ++i)
        line += QString::asprintf("0X%02X  ", data[i]);
    return line;
}

} // namespace

UsbOtaDialog::UsbOtaDialog(QWidget* parent) : QDialog(parent), m_form(new Ui::UsbOtaDialog) {
    m_form->setupUi(this);
    setWindowTitle(QStringLiteral("USB HID固件升级工具"));
    // The thread is started before the first refresh. The watchdog gets its period now but starts
    // only with a download, and the send timer gets its interval in ota_start.
    m_thread = new UsbOtaThread(this);
    connect(m_thread, &UsbOtaThread::new_data, this, &UsbOtaDialog::usbreceivedata);
    connect(m_thread, &UsbOtaThread::usb_connect, this, &UsbOtaDialog::usbconnect);
    connect(m_thread, &UsbOtaThread::usb_disconnect, this, &UsbOtaDialog::usbdisconnect);
    connect(m_thread, &UsbOtaThread::usb_send_error, this, &UsbOtaDialog::usbsenderror);
    m_thread->start();
    on_pushButton_refresh_clicked();
    m_mytimer = new QTimer(this);
    m_mytimer->setInterval(WatchdogPeriodMs);
    connect(m_mytimer, &QTimer::timeout, this, &UsbOtaDialog::mytimer_timeout);
    m_otatimer = new QTimer(this);
    connect(m_otatimer, &QTimer::timeout, this, &UsbOtaDialog::otatimer_timeout);
}

UsbOtaDialog::~UsbOtaDialog() {
    // The stop request and quit come before wait, so the thread can leave its loop and wait can
    // return. The QThread child must not be destroyed while it is still running.
    m_thread->requestStop();
    m_thread->quit();
    m_thread->wait();
}

void UsbOtaDialog::warn(const QString& title, const QString& text) {
    QLOG_WARN() << title << "/" << text;
    QUIHelper::showMessageBox(text, 1);
}

void UsbOtaDialog::append(const QString& text) {
    m_form->textEdit_information->append(text);
}

void UsbOtaDialog::enableStartWhenReady() {
    // Enabled only when isClosed() returns 0. Both a loaded image and this state are needed.
    if (m_thread->isClosed() == 0)
        m_form->pushButton_StartDownload->setEnabled(true);
}

void UsbOtaDialog::on_pushButton_refresh_clicked() {
    // Clearing emits currentIndexChanged(-1), which the index handler ignores because the item
    // data is invalid.
    m_form->comboBox_device_list->clear();
    const UsbOtaThread::DeviceTable& devices = UsbOtaThread::refreshDeviceList();
    for (int row = 0; row < UsbOtaThread::MaxDevices; ++row) {
        const UsbDeviceEntry& entry = devices[size_t(row)];
        // A zero vendor id marks an empty table row.
        if (entry.vendorId == 0)
            continue;
        // The ids are printed in hex without padding.
        const QString text = QStringLiteral("V:%1 P:%2 I:%3 N:%4")
                                 .arg(entry.vendorId, 0, 16)
                                 .arg(entry.productId, 0, 16)
                                 .arg(entry.interfaceNumber)
                                 .arg(entry.product);
        // The item carries its table row because skipped rows make the combo index differ from the
        // row. For example, if rows 0 and 2 are filled, items 0 and 1 carry rows 0 and 2. Adding
        // the first item makes it current, so it becomes the target at once.
        m_form->comboBox_device_list->addItem(text, row);
    }
}

void UsbOtaDialog::on_comboBox_device_list_currentIndexChanged(int index) {
    const QVariant data = m_form->comboBox_device_list->itemData(index);
    if (!data.isValid())
        return;
    const int row = data.toInt();
    if (row < 0 || row >= UsbOtaThread::MaxDevices)
        return;
    const UsbDeviceEntry& entry = UsbOtaThread::deviceList()[size_t(row)];
    // The tool updates exactly the interface chosen, not the one after it.
    m_thread->setTarget(entry.vendorId, entry.productId, entry.interfaceNumber);
    QLOG_DEBUG() << index << entry.vendorId << entry.productId << entry.interfaceNumber;
}

void UsbOtaDialog::on_pushButton_openclose_clicked() {
    QLOG_DEBUG() << "on_pushButton_openclose_clicked";
    // The button text, set by usbconnect and usbdisconnect, decides whether this opens or
    // disconnects. The reader is resumed only after a successful open.
    if (m_form->pushButton_openclose->text() == QStringLiteral("打开USB")) {
        if (m_thread->openDevice())
            m_thread->resume();
    } else {
        m_thread->disconnectDevice();
    }
}

void UsbOtaDialog::usbconnect(QString dev_str) {
    m_form->pushButton_openclose->setText(QStringLiteral("关闭USB"));
    m_form->label_DevString->setText(dev_str);
    append(QStringLiteral("设备已连接"));
    append(QStringLiteral("设备名称:") + dev_str);
    m_form->pushButton_StartDownload->setText(QStringLiteral("开始下载"));
    // Start is enabled only when an image is already loaded. Refresh stays disabled while a device
    // is connected.
    m_form->pushButton_StartDownload->setEnabled(!m_firmware.isEmpty());
    m_form->pushButton_refresh->setEnabled(false);
}

void UsbOtaDialog::usbdisconnect() {
    m_form->pushButton_openclose->setText(QStringLiteral("打开USB"));
    m_form->pushButton_StartDownload->setEnabled(false);
    m_form->label_DevString->clear();
    append(QStringLiteral("设备已断开"));
    // A disconnect during a download ends it and stops both timers.
    if (m_downloading) {
        warn(QStringLiteral("错误"), QStringLiteral("USB连接断开，下载失败"));
        m_downloading = false;
        m_mytimer->stop();
        m_otatimer->stop();
    }
    m_form->pushButton_refresh->setEnabled(true);
}

void UsbOtaDialog::usbsenderror(QString msg) {
    // An empty message means a failed send, which also aborts a running download. A non-empty one
    // is reported as a failed open, and its text is not shown.
    if (msg.isEmpty()) {
        warn(QStringLiteral("错误"), QStringLiteral("USB发送数据异常"));
        append(QStringLiteral("USB发送失败"));
        if (m_downloading) {
            m_downloading = false;
            m_mytimer->stop();
            m_otatimer->stop();
        }
    } else {
        warn(QStringLiteral("错误"), QStringLiteral("USB打开失败"));
    }
}

void UsbOtaDialog::on_pushButton_OpenFile_clicked() {
    append(QStringLiteral("打开文件..."));
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("打开固件文件"), QDir::currentPath(),
                                     QStringLiteral("BIN文件(*.bin)"));
    QLOG_DEBUG() << "文件名:  " + path;
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty() && loadBinFile(path) == 0)
        enableStartWhenReady();
}

void UsbOtaDialog::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void UsbOtaDialog::dropEvent(QDropEvent* event) {
    QLOG_DEBUG() << "拖动放下事件";
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    // Logged only; the check below is what filters, and it is case-sensitive, so ".BIN" is
    // refused.
    QLOG_DEBUG() << QString::compare(path.right(3), QStringLiteral("bin"));
    if (!path.endsWith(QStringLiteral(".bin"), Qt::CaseSensitive))
        return;
    // The drop is accepted even if loading fails; a wrong file type returns without accepting it.
    if (loadBinFile(path) == 0)
        enableStartWhenReady();
    event->acceptProposedAction();
}

// Returns 0 on success and -1 after a warning. On any failure the image loaded before stays in
// `m_firmware`. The checks run in order: open, too large, empty, too small.
int UsbOtaDialog::loadBinFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("error"), QStringLiteral("打开文件失败"));
        append(QStringLiteral("打开文件失败"));
        return -1;
    }
    const qint64 size = file.size();
    if (size > m_maxFirmwareSize) {
        warn(QStringLiteral("错误"), QStringLiteral("固件过大,请选择正确的固件"));
        append(QStringLiteral("固件过大,请选择正确的固件"));
        return -1;
    }
    if (size == 0) {
        warn(QStringLiteral("错误"), QStringLiteral("空的固件"));
        append(QStringLiteral("固件是空的"));
        return -1;
    }
    if (size < qint64(OtaSession::ChecksumStart)) {
        // The device checks the image from byte 256 on: a shorter one cannot be verified.
        warn(QStringLiteral("错误"), QStringLiteral("固件过小,请选择正确的固件"));
        append(QStringLiteral("固件过小,请选择正确的固件"));
        return -1;
    }
    m_form->lineEdit_FileName->setText(path);
    m_firmware = file.readAll();
    QString sizeText = QStringLiteral("固件大小:%1字节").arg(size);
    // Above 1024 bytes the size is also shown in KB with one decimal; for example, 2560 bytes
    // shows as 2.5 KB.
    if (size > 1024)
        sizeText = QStringLiteral("固件大小:%1KB   %2字节")
                       .arg(QString::number(double(size) / 1024.0, 'f', 1))
                       .arg(size);
    m_form->label_FirmwareSize->setText(sizeText);
    if (m_form->checkBox_loadbin->isChecked())
        m_form->plainTextEdit_receive->appendPlainText(
            hexLine(reinterpret_cast<const uint8_t*>(m_firmware.constData()), m_firmware.size()));
    QLOG_DEBUG() << "固件长度：%d" << size;
    m_form->pushButton_StartDownload->setText(QStringLiteral("开始下载"));
    append(QStringLiteral("读取文件完成..."));
    return 0;
}

void UsbOtaDialog::on_pushButton_StartDownload_clicked() {
    m_form->progressBar_Download_Speed->setValue(0);
    // Start runs ota_start before the watchdog begins, and m_count is cleared so earlier periods
    // don't count.
    m_downloading = true;
    m_count = 0;
    m_form->pushButton_StartDownload->setText(QStringLiteral("正在下载"));
    m_form->pushButton_StartDownload->setEnabled(false);
    m_form->textEdit_information->clear();
    append(QStringLiteral("开始擦除..."));
    ota_start();
    m_mytimer->start();
}

void UsbOtaDialog::ota_start() {
    m_count = 0;
    // Elapsed time is reported in seconds, while the session runs on a millisecond clock.
    m_startTime = QDateTime::currentSecsSinceEpoch();
    m_session.start(m_firmware, QDateTime::currentMSecsSinceEpoch());
    // A 1 ms interval makes the session be polled almost continuously; tick itself decides whether
    // anything is due.
    m_otatimer->start(1);
}

void UsbOtaDialog::otatimer_timeout() {
    const OtaSession::Tick tick = m_session.tick(QDateTime::currentMSecsSinceEpoch());
    switch (tick) {
    case OtaSession::Tick::Send:
        // Each send clears the watchdog count, so the watchdog measures the time since the last
        // send.
        m_count = 0;
        ota_send_cmd(m_session.command());
        break;
    case OtaSession::Tick::Reset:
        m_count = 0;
        // The reset command is sent before success is recorded, because ota_stop on success
        // disconnects the device.
        ota_send_cmd(cmd_reset_device);
        ota_stop(OtaSession::StatusSuccess);
        break;
    case OtaSession::Tick::Fail:
        ota_stop(OtaSession::StatusFailed);
        giveUp();
        break;
    case OtaSession::Tick::None:
        break;
    }
}

void UsbOtaDialog::usbreceivedata(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    if (m_form->checkBox_loaddata->isChecked()) {
        m_form->plainTextEdit_receive->appendPlainText(hexLine(bytes, data.size()));
        QScrollBar* bar = m_form->plainTextEdit_receive->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    // Short reports still appear in the dump but are not fed to the protocol.
    if (!m_downloading || data.size() < 64)
        return;
    // The session gets its own writable copy of the first 64 bytes, so the QByteArray's data is
    // left untouched.
    uint8_t copy[64];
    std::memcpy(copy, bytes, sizeof copy);
    ota_recv_cmd(copy, 64);
}

void UsbOtaDialog::ota_recv_cmd(uint8_t* data, uint16_t len) {
    // Only the end of the erase and the end of the write are logged; other replies are handled
    // inside the session.
    switch (m_session.reply(data, len)) {
    case OtaSession::Reply::EraseDone:
        append(QStringLiteral("完成擦除"));
        append(QStringLiteral("开始写入..."));
        break;
    case OtaSession::Reply::WriteDone:
        append(QStringLiteral("写入完成"));
        break;
    default:
        break;
    }
}

void UsbOtaDialog::ota_send_cmd(cmd_type command) {
    // build returns the packet length, and nothing is sent for zero or less. The float progress
    // becomes an int for setValue by truncation, so 42.7 shows as 42.
    const int count = m_session.build(command);
    if (command == cmd_write_data)
        m_form->progressBar_Download_Speed->setValue(m_session.dataProgressFloat());
    if (count > 0)
        m_thread->send(m_session.packetBytes(), count);
}

void UsbOtaDialog::ota_stop(uint8_t status) {
    // Only success ends the download here. On failure giveUp, which the caller runs next, stops
    // the watchdog and tells the user.
    if (status == OtaSession::StatusSuccess) {
        OtaSession::trace(QString::asprintf("[log] success ota stop  %d\r\n", status));
        m_mytimer->stop();
        m_count = 0;
        m_downloading = false;
        m_endTime = QDateTime::currentSecsSinceEpoch();
        append(QStringLiteral("下载烧写过程耗时%1秒").arg(m_endTime - m_startTime));
        m_form->progressBar_Download_Speed->setValue(100);
        append(QStringLiteral("烧写完成..."));
        append(QStringLiteral("本次下载结束"));
        m_thread->disconnectDevice();
    } else {
        OtaSession::trace(QString::asprintf("[log] fail ota stop %d\r\n", status));
    }
    m_session.stop(status);
    m_otatimer->stop();
}

uint32_t UsbOtaDialog::app_otas_crc_cal(uint32_t firmware_length) {
    return OtaSession::checksum(m_firmware, firmware_length);
}

void UsbOtaDialog::mytimer_timeout() {
    if (!m_downloading)
        return;
    // The count grows by one per watchdog period without a send. With a threshold of 5, the
    // download fails after five periods of silence.
    ++m_count;
    OtaSession::trace(QString::asprintf("time_out:%d", m_count));
    if (m_count >= m_timeoutThreshold)
        giveUp();
}

void UsbOtaDialog::giveUp() {
    m_mytimer->stop();
    m_otatimer->stop();
    m_session.stop(OtaSession::StatusFailed);
    warn(QStringLiteral("错误"), QStringLiteral("USB更新失败,超时"));
    m_downloading = false;
    append(QStringLiteral("下载超时"));
}

void UsbOtaDialog::on_pushButton_clearReceive_clicked() {
    m_form->plainTextEdit_receive->clear();
}

void UsbOtaDialog::closeEvent(QCloseEvent* event) {
    QLOG_DEBUG() << "closeEvent";
    // Closing only hides the window; the reader is stopped so no device stays open behind it.
    if (m_thread->isRunning()) {
        // This only asks the thread to stop; the destructor waits for it.
        m_thread->requestStop();
        m_thread->quit();
    }
    event->accept();
}

uint16_t UsbOtaDialog::ota_crc16(const uint8_t* data, int count) {
    // CRC-16 with initial value 0xFFFF and the reflected polynomial 0xA001, the Modbus form. Only
    // count % 256 bytes are covered; ota_frame_check's lengths always stay below 256.
    uint16_t crc = 0xFFFF;
    const int length = count % 256;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

bool UsbOtaDialog::ota_frame_check(const uint8_t* frame) {
    // Byte 1 holds the total frame length, including the CRC stored little-endian in its last two
    // bytes. A length under 2 is refused so the indexes cannot go negative.
    const int length = frame[1];
    if (length < 2)
        return false;
    const uint16_t stored = uint16_t(frame[length - 2] | (frame[length - 1] << 8));
    return ota_crc16(frame, length - 2) == stored;
}

uint32_t UsbOtaDialog::ota_crc_update(uint32_t crc, const uint8_t* data, size_t count) {
    return OtaSession::crcUpdate(crc, data, count);
}
