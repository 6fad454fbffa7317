/*
 * Drives one firmware update through a step byte. tick() picks the command for the current step,
 * marks it pending with PendingBit and times out sends that get no answer. reply() matches an
 * input report against the pending command, advances the erase and write counters, and moves the
 * step along: 1 base address, 3 version, 4 erase, 5 write, 6 reset, 7 done. build() packs the
 * chosen command from those counters. The caller runs start() first, answers each Tick::Send with
 * build(command()) and sends packetBytes(), then passes every report to reply().
 */
#include "logic/common/OtaSession.h"

#include "QsLog.h"

#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The reflected IEEE 802.3 table (polynomial 0xEDB88320).
const std::array<uint32_t, 256>& crcTable() {
    // Built once on first use; the initialisation of a function-local static is thread-safe.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            t[i] = value;
        }
        return t;
    }();
    return table;
}

} // namespace

void OtaSession::start(const QByteArray& image, qint64 nowMs) {
    trace(QStringLiteral("[log] ota_start\r\n"));
    m_image = image;
    // Step 1 with the pending bit clear makes the first tick send cmd_get_baseaddr; the base
    // address and version keep their old values until the device replies.
    m_step = 1;
    m_eraseSector = 0;
    m_sendDataIndex = 0;
    m_startMs = nowMs;
    m_unacked = false;
    m_resends = 0;
}

OtaSession::Tick OtaSession::tick(qint64 nowMs) {
    // After a timeout the pending bit is cleared but m_unacked stays true, so the repeat below
    // counts as a resend.
    if (m_step & PendingBit) {
        // Only a command that expects a reply can time out; the tracing steps just wait.
        if (!m_unacked || nowMs - m_sentAtMs < ReplyTimeoutMs)
            return Tick::None;
        trace(QString::asprintf("[log] reply timeout cmd %d\r\n", int(m_pendingCommand)));
        m_step &= 0x0F;
    }
    // A step byte with higher bits set takes no further action.
    if (m_step > 15)
        return Tick::None;
    trace(QString::asprintf("[log] check cmd %d\r\n", m_step & 0xF0));
    m_step |= PendingBit;

    cmd_type next;
    switch (m_step & 0x0F) {
    case 1:
        next = cmd_get_baseaddr;
        break;
    case 3:
        next = cmd_get_version;
        break;
    case 4:
        next = cmd_erase_sector;
        break;
    case 5:
        next = cmd_write_data;
        break;
    // Steps 2 and 7 only trace. The pending bit is now set and m_unacked is false, so every later
    // tick returns None.
    case 2:
        trace(QStringLiteral("[log] ota success\r\n"));
        return Tick::None;
    case 6:
        // The pending bit is set but no reply is awaited, so the session idles here until its user
        // stops it.
        return Tick::Reset;
    case 7:
        trace(QStringLiteral("[log] success ota stop over!!!\r\n"));
        return Tick::None;
    default:
        return Tick::None;
    }

    if (m_unacked) {
        // With MaxResends at 3, a command goes out at most four times. The fourth timeout returns
        // Fail with the step still pending.
        if (m_resends >= MaxResends) {
            QLOG_ERROR() << "firmware update: no answer to command" << int(next) << "after"
                         << m_resends << "resends";
            return Tick::Fail;
        }
        ++m_resends;
    }
    m_pendingCommand = next;
    m_unacked = true;
    m_sentAtMs = nowMs;
    return Tick::Send;
}

OtaSession::Reply OtaSession::reply(const uint8_t* data, size_t length) {
    trace(QString::asprintf("[log] recv len:%d data: ", int(length)) +
          hex(data, std::min<size_t>(length, 64)) + QStringLiteral("\r\n"));
    if (!data || length < 8) {
        QLOG_WARN() << "firmware update: reply of" << length << "bytes ignored";
        return Reply::Ignored;
    }
    if (!(m_step & PendingBit) || !m_unacked) {
        // Nothing is waiting: a late duplicate, or a reply after the update ended.
        trace(QStringLiteral("[log] stale reply ignored\r\n"));
        return Reply::Ignored;
    }
    // The bit is cleared before the type check, so after an Other reply the next tick sends the
    // same command again, counted as a resend.
    m_step &= 0x0F;
    const uint8_t type = data[1];
    if (type != m_pendingCommand) {
        trace(QStringLiteral("[log] default cmd recb\r\n"));
        return Reply::Other;
    }
    m_unacked = false;
    m_resends = 0;
    // Bytes 4 to 7 carry the reply's value, little-endian, whatever the command.
    const uint32_t value = qFromLittleEndian<quint32>(data + 4);
    const uint32_t imageLength = uint32_t(m_image.size());
    switch (type) {
    case cmd_get_baseaddr:
        m_baseAddr = value;
        trace(QString::asprintf("[log] baseaddr:%x\r\n", m_baseAddr));
        m_step = 3;
        return Reply::BaseAddress;
    case cmd_get_version:
        m_version = value;
        trace(QString::asprintf("[log] version:%x\r\n", m_version));
        m_step = 4;
        return Reply::Version;
    case cmd_erase_sector:
        ++m_eraseSector;
        // Example with a 5000-byte image: the first acknowledgement gives 4096 < 5000, so another
        // sector is erased; the second gives 8192 and erasing is done. An empty image still erases
        // one sector.
        if (uint32_t(m_eraseSector) * SectorSize < imageLength)
            return Reply::EraseNext;
        QLOG_DEBUG() << "擦除完成, 开始写入";
        m_step = 5;
        return Reply::EraseDone;
    case cmd_write_data:
        // The guard stops the index from moving past the end. With 110 bytes: the first ack moves
        // the index to 1 and 55 < 110, so write next; the second moves it to 2, and 110 is not
        // below 110, so done.
        if (uint32_t(m_sendDataIndex) * ChunkSize < imageLength)
            ++m_sendDataIndex;
        if (uint32_t(m_sendDataIndex) * ChunkSize < imageLength)
            return Reply::WriteNext;
        QLOG_DEBUG() << "写入完成";
        m_step = 6;
        return Reply::WriteDone;
    case cmd_reset_device:
        m_step = 7;
        return Reply::ResetDone;
    default:
        return Reply::Other;
    }
}

int OtaSession::build(cmd_type command) {
    trace(QString::asprintf("[log] send cmd:0x%x\r\n", m_step));
    const uint32_t imageLength = uint32_t(m_image.size());
    // Counts are packed header bytes: cmd and flag make 3, addr brings 7, len brings 9 plus the
    // chunk, and crc brings 11. Fields beyond the count, left over from earlier commands, are not
    // sent.
    int count = 0;
    m_packet.flag = 0;
    switch (command) {
    case cmd_get_baseaddr:
        m_packet.cmd = qToLittleEndian<quint16>(0x0001);
        count = 3;
        break;
    case cmd_get_version:
        m_packet.cmd = qToLittleEndian<quint16>(0x0602);
        count = 3;
        break;
    case cmd_erase_sector: {
        const uint32_t addr = m_baseAddr + uint32_t(m_eraseSector) * SectorSize;
        m_packet.cmd = qToLittleEndian<quint16>(0x0603);
        m_packet.addr = qToLittleEndian<quint32>(addr);
        trace(QString::asprintf("[log] earse_sector:0x%x addr:0x%x\r\n", m_eraseSector, addr));
        count = 7;
        break;
    }
    case cmd_write_data: {
        const uint32_t offset = uint32_t(m_sendDataIndex) * ChunkSize;
        const uint32_t left = offset < imageLength ? imageLength - offset : 0;
        const uint32_t chunk = std::min(left, ChunkSize);
        m_packet.cmd = qToLittleEndian<quint16>(0x4005);
        m_packet.addr = qToLittleEndian<quint32>(m_baseAddr + offset);
        m_packet.len = qToLittleEndian<quint16>(quint16(ChunkSize));
        if (chunk)
            std::memcpy(m_packet.data, m_image.constData() + offset, chunk);
        trace(QString::asprintf("[log] firmware_length:%u ota_send_data_index:%d\r\n", left,
                                m_sendDataIndex));
        count = int(9 + chunk);
        break;
    }
    case cmd_reset_device:
        m_packet.cmd = qToLittleEndian<quint16>(0x0809);
        m_packet.addr = qToLittleEndian<quint32>(imageLength);
        m_packet.crc = qToLittleEndian<quint32>(checksum(m_image, imageLength));
        trace(QStringLiteral("[log] rest_device\r\n"));
        count = 11;
        break;
    }
    trace(QString::asprintf("[log] send len:%d data: ", count) + hex(packetBytes(), size_t(count)) +
          QStringLiteral("\r\n"));
    return count;
}

void OtaSession::stop(uint8_t status) {
    m_step = status;
    m_unacked = false;
}

int OtaSession::dataProgress() const {
    if (m_image.isEmpty())
        return 0;
    const uint32_t sent = uint32_t(m_sendDataIndex) + 1;
    // 5500 is ChunkSize × 100. After chunk index 9 of a 1100-byte image, 10 × 5500 / 1100 = 50.
    const uint32_t value = sent * 5500u / uint32_t(m_image.size());
    return int(std::min<uint32_t>(value, 99));
}

int OtaSession::dataProgressFloat() const {
    if (m_image.isEmpty())
        return 0;
    const float sent = float(m_sendDataIndex + 1);
    const int value = int(sent * float(ChunkSize) / float(m_image.size()) * 100.0f);
    return value >= 100 ? 99 : value;
}

uint32_t OtaSession::checksum(const QByteArray& image, uint32_t length) {
    // Example: a 300-byte image checks bytes 256 to 299, which is 44 bytes, starting from a value
    // of 0.
    length = std::min(length, uint32_t(image.size()));
    if (length <= ChecksumStart)
        return 0;
    trace(QString::asprintf("[log] crc32_check len:%u\r\n", length));
    const uint32_t crc =
        crcUpdate(0, reinterpret_cast<const uint8_t*>(image.constData()) + ChecksumStart,
                  length - ChecksumStart);
    trace(QString::asprintf("[log] crc_data= %x\r\n", crc));
    return crc;
}

uint32_t OtaSession::crcUpdate(uint32_t crc, const uint8_t* data, size_t count) {
    const auto& table = crcTable();
    for (size_t i = 0; i < count; ++i) {
        // The device divides the signed value, which rounds toward zero: for a negative crc
        // this is not the arithmetic shift it resembles.
        const int32_t quotient = int32_t(crc) / 256;
        // Each byte shifts the crc left by 8, then XORs in the table entry chosen by the low byte
        // of the quotient XOR the data byte.
        crc = (crc << 8) ^ table[(uint32_t(quotient) ^ data[i]) & 0xFF];
    }
    return crc;
}

QString OtaSession::hex(const uint8_t* data, size_t count) {
    QString text;
    // Three characters per byte: two hex digits and a space.
    text.reserve(int(count * 3));
    for (size_t i = 0; i < count; ++i)
        text += QString::asprintf("%02x ", data[i]);
    return text;
}

void OtaSession::trace(const QString& text) {
    // Passing the text through "%s" stops any '%' in it from being read as a format; the log copy
    // drops the line endings.
    qDebug("%s", qPrintable(text));
    QLOG_DEBUG() << QString(text).remove(QStringLiteral("\r\n"));
}
