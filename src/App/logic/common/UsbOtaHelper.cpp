/*
 * Drives a firmware update of a USB device and a probe of whether it takes one. startUsbThread
 * starts a UsbOtaThread, loads the image and opens the device. The thread's connect signal starts
 * the OtaSession and a 1 ms timer. Each timer tick asks the session whether to send a command,
 * reset the device or fail, and the 64-byte replies from the thread are fed back into the session.
 * ota_stop or failStart ends the session, the timer and the thread together, and m_thread being
 * set is what marks an update as running.
 */
#include "logic/common/UsbOtaHelper.h"

#include "QsLog.h"
#include "logic/businessLogic/monitor/UsbOtaThread.h"
#include "logic/common/CheckOtaThread.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <cstring>

// Made on first call with no parent, so it lives until the process ends.
UsbOtaHelper* UsbOtaHelper::instance() {
    static UsbOtaHelper* helper = new UsbOtaHelper(nullptr);
    return helper;
}

UsbOtaHelper::UsbOtaHelper(QObject* parent) : QObject(parent), m_otatimer(new QTimer(this)) {
    connect(m_otatimer, &QTimer::timeout, this, &UsbOtaHelper::otatimer_timeout);
}

UsbOtaHelper::~UsbOtaHelper() {
    if (m_thread)
        stopOta();
}

// The probe deletes itself when its thread finishes, which clears m_checkThread through the
// QPointer. Its result reaches checkResult queued on this object's thread.
void UsbOtaHelper::checkFirmware(const DeviceHardwareInfo& info) {
    auto* probe = new CheckOtaThread(info);
    m_checkThread = probe;
    connect(probe, &CheckOtaThread::signalResult, this, &UsbOtaHelper::checkResult,
            Qt::QueuedConnection);
    connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    probe->start();
    probe->checkFirmwareCode();
}

void UsbOtaHelper::checkResult(bool result) {
    QLOG_DEBUG() << "CheckOta result!!!! " << result;
    emit checkOtaResult(result);
}

// The thread is started before the image is read, so each later failure goes through failStart,
// which also stops the thread.
void UsbOtaHelper::startUsbThread(const QString& path, const DeviceHardwareInfo& info) {
    if (m_thread) {
        // The update state serves one update; a second would interleave with the first.
        QLOG_WARN() << "firmware update already running; start with" << path << "refused";
        return;
    }
    m_thread = std::make_unique<UsbOtaThread>(this);
    connect(m_thread.get(), &UsbOtaThread::new_data, this, &UsbOtaHelper::usbreceivedata);
    connect(m_thread.get(), &UsbOtaThread::usb_connect, this, &UsbOtaHelper::usbconnect);
    connect(m_thread.get(), &UsbOtaThread::usb_disconnect, this, &UsbOtaHelper::usbdisconnect);
    connect(m_thread.get(), &UsbOtaThread::usb_send_error, this, &UsbOtaHelper::usbsenderror);
    m_thread->start();

    if (loadBinFile(path) != 0) {
        failStart(QStringLiteral("固件文件无效"));
        return;
    }
    // The target must be set before openDevice, which opens the device on the update interface one
    // past info.interfaceNumber.
    setDevice(info);
    if (!m_thread->openDevice()) {
        failStart(QStringLiteral("USB打开失败"));
        return;
    }
    if (m_thread)
        m_thread->resume();
}

void UsbOtaHelper::setDevice(const DeviceHardwareInfo& info) {
    if (m_thread)
        m_thread->setTarget(static_cast<unsigned short>(info.vendorId),
                            static_cast<unsigned short>(info.productId), info.interfaceNumber + 1);
}

// The checks run in order: open, larger than m_maxFirmwareSize, empty, shorter than
// OtaSession::ChecksumStart. A failure leaves m_firmware unchanged.
int UsbOtaHelper::loadBinFile(const QString& path) {
    QLOG_DEBUG() << "UsbOtaHelper::loadBinFile(() : " << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "打开文件失败";
        return -1;
    }
    const qint64 size = file.size();
    if (size > m_maxFirmwareSize) {
        QLOG_ERROR() << "firmware too big";
        return -1;
    }
    if (size == 0) {
        QLOG_ERROR() << "空的固件";
        return -1;
    }
    if (size < qint64(OtaSession::ChecksumStart)) {
        // The checksum starts at byte 256: a shorter image cannot be checked by the device.
        QLOG_ERROR() << "firmware too small:" << size << "bytes";
        return -1;
    }
    // The size was read before readAll; the log below shows it in KB to one decimal, so 2048 bytes
    // print as 2.0.
    m_firmware = file.readAll();
    QLOG_DEBUG() << "固件大小:" << QString::number(double(size) / 1024.0, 'f', 1) << "KB" << size
                 << "字节";
    return 0;
}

void UsbOtaHelper::stopOta() {
    QLOG_DEBUG() << "UsbOtaHelper::stopOta()";
    if (!m_thread)
        return;
    // m_thread is cleared before the wait, so while the thread winds down isUpdating is false and
    // ota_recv_cmd drops queued replies. The thread is deleted when this local goes out of scope.
    const std::unique_ptr<UsbOtaThread> thread = std::move(m_thread);
    thread->requestStop();
    thread->quit();
    thread->wait();
}

// The timer and session are stopped before the thread, so no tick sends to a thread that is being
// torn down.
void UsbOtaHelper::failStart(const QString& reason) {
    m_otatimer->stop();
    m_session.stop(OtaSession::StatusFailed);
    stopOta();
    emit upgradeFailed(reason);
}

void UsbOtaHelper::usbreceivedata(const QByteArray& data) {
    // A report shorter than 64 bytes is ignored; from a longer one only the first 64 bytes reach
    // the session.
    if (data.size() < 64)
        return;
    uint8_t copy[64];
    std::memcpy(copy, data.constData(), sizeof copy);
    ota_recv_cmd(copy, 64);
}

// The session starts only when the thread reports the device connected, not when startUsbThread
// returns.
void UsbOtaHelper::usbconnect(QString dev_str) {
    QLOG_DEBUG() << "device: " << dev_str << " is connnected!!";
    ota_start();
}

void UsbOtaHelper::usbdisconnect() {}

void UsbOtaHelper::usbsenderror(QString msg) {
    QLOG_DEBUG() << "usbsenderror : " << msg;
}

void UsbOtaHelper::ota_recv_cmd(uint8_t* data, uint16_t len) {
    if (!m_thread)
        return; // a reply queued before the update ended
    m_session.reply(data, len);
}

// build returns the packet length; a zero or negative length, or a stopped thread, means nothing
// is sent.
void UsbOtaHelper::ota_send_cmd(cmd_type command) {
    const int count = m_session.build(command);
    // Progress is emitted only for data-write commands, taken from the session's count of data
    // sent.
    if (command == cmd_write_data) {
        const int progress = m_session.dataProgress();
        QLOG_DEBUG() << "precent : " << progress;
        emit upgradeProgress(progress);
    }
    if (m_thread && count > 0)
        m_thread->send(m_session.packetBytes(), count);
}

void UsbOtaHelper::ota_start() {
    m_startTime = QDateTime::currentSecsSinceEpoch();
    m_session.start(m_firmware, QDateTime::currentMSecsSinceEpoch());
    // The 1 ms interval lets the session pace itself on the millisecond timestamps passed to tick,
    // rather than on the timer.
    m_otatimer->start(1);
}

// On success the device is disconnected before the thread is stopped. In every case the session,
// timer and thread all end.
void UsbOtaHelper::ota_stop(uint8_t status) {
    if (status == OtaSession::StatusSuccess) {
        OtaSession::trace(QString::asprintf("[log] success ota stop  %d\r\n", status));
        m_endTime = QDateTime::currentSecsSinceEpoch();
        QLOG_DEBUG() << "upgrade firmware used time:  " << (m_endTime - m_startTime) << " s";
        emit upgradeProgress(100);
        QLOG_DEBUG() << "本次下载结束";
        if (m_thread)
            m_thread->disconnectDevice();
    } else {
        OtaSession::trace(QString::asprintf("[log] fail ota stop %d\r\n", status));
    }
    m_session.stop(status);
    m_otatimer->stop();
    stopOta();
}

// Delegates to OtaSession::checksum over the loaded image and the given length.
uint32_t UsbOtaHelper::app_otas_crc_cal(uint32_t firmware_length) {
    return OtaSession::checksum(m_firmware, firmware_length);
}

void UsbOtaHelper::otatimer_timeout() {
    // The session decides every action from the current time; this slot only carries out its
    // answer.
    switch (m_session.tick(QDateTime::currentMSecsSinceEpoch())) {
    case OtaSession::Tick::Send:
        ota_send_cmd(m_session.command());
        break;
    case OtaSession::Tick::Reset:
        ota_send_cmd(cmd_reset_device);
        // The device may restart as soon as it reads the reset: no reply is awaited.
        ota_stop(OtaSession::StatusSuccess);
        break;
    // ota_stop runs before upgradeFailed is emitted, so a handler that starts a new update finds
    // no thread running.
    case OtaSession::Tick::Fail:
        ota_stop(OtaSession::StatusFailed);
        emit upgradeFailed(QStringLiteral("USB更新失败,超时"));
        break;
    case OtaSession::Tick::None:
        break;
    }
}
