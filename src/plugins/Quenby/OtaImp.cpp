/*
 * Runs a firmware update through an IOtaNotify owner. start sends the base-address request and
 * leaves a detached watcher that marks the update TimedOut if no answer comes in time. process
 * hands a reply outside Running to a detached worker, which turns a valid base-address reply into
 * Running and then erases pages, writes pieces and sends the reboot packet, one packet at a time.
 * While Running, process only clears m_replyPending, which waitReply polls. Every detached thread
 * is counted under m_workersMutex for the destructor.
 */
#include "OtaImp.h"

#include "IOtaNotify.h"
#include "QsLog.h"

#include <QDebug>
#include <QThread>

#include <array>
#include <chrono>
#include <thread>

namespace {

// Entry i is i run through eight shift-and-xor steps, one per bit, xoring in the constant whenever
// the low bit was set.
std::array<quint32, 256> makeCrcTable() {
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

const std::array<quint32, 256>& crcTable() {
    static const std::array<quint32, 256> table = makeCrcTable();
    return table;
}

void putU16(unsigned char* at, quint32 value) {
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
}

void putU32(unsigned char* at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        at[i] = (value >> (8 * i)) & 0xFF;
}

QString addressText(quint32 address) {
    return QStringLiteral("%1 : 0x%2 ")
        .arg(QStringLiteral("addr"))
        .arg(QString::number(address, 16).rightJustified(6, QLatin1Char('0')));
}

const char* commandName(int command) {
    switch (command) {
    case OtaImp::PageErase:
        return "page_erase";
    case OtaImp::WriteData:
        return "write_data";
    case OtaImp::Reboot:
        return "reboot";
    default:
        return "unknow";
    }
}

} // namespace

OtaImp::OtaImp()
    : m_clock([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }),
      m_sleep([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }) {}

// Setting m_stopping and notifying wakes a base-address watcher at once and makes an erase or
// write quit at its next poll. Waiting for m_workers to reach zero keeps detached threads off a
// freed object.
OtaImp::~OtaImp() {
    std::unique_lock<std::mutex> lock(m_workersMutex);
    m_stopping = true;
    m_workersDone.notify_all();
    m_workersDone.wait(lock, [this] { return m_workers == 0; });
}

void OtaImp::setClock(Clock clock, Sleep sleep) {
    m_clock = std::move(clock);
    m_sleep = std::move(sleep);
}

// Progress steps are pages and pieces, both rounded up, plus one. For 10000 bytes that is 3 pages
// and 43 pieces (42 of 235 plus 130), so m_total is 47.
void OtaImp::init(QByteArray image, int size) {
    m_image = std::move(image);
    m_size = size;
    const int pages = size / PageSize + (size % PageSize ? 1 : 0);
    const int pieces = size / PieceSize + (size % PieceSize ? 1 : 0);
    m_total = pages + pieces + 1;
    QLOG_DEBUG() << "ease bin " + QString::number(size) + " byte need " + QString::number(pages) +
                        " times";
    QLOG_DEBUG() << "write bin need " + QString::number(size / PieceSize) + " times";
    QLOG_DEBUG() << "total need " + QString::number(m_total) + " times";
    m_step = 0;
}

// The request number, state and worker count change together under the lock, so a watcher left
// from an earlier start sees a newer number and returns without touching the state.
void OtaImp::start(IOtaNotify* notify) {
    quint64 request = 0;
    {
        std::lock_guard<std::mutex> lock(m_workersMutex);
        m_state = BaseAddressRequested;
        request = ++m_request;
        ++m_workers;
        m_workersDone.notify_all();
    }
    QByteArray packet(9, '\0');
    packet[0] = BaseAddress;
    notify->sendData(packet);
    // A device that never answers must not keep the update busy for good: after the time
    // limit the update has failed and a new one may start.
    std::thread([this, request] {
        watchBaseAddress(request);
        std::lock_guard<std::mutex> lock(m_workersMutex);
        --m_workers;
        m_workersDone.notify_all();
    }).detach();
}

void OtaImp::watchBaseAddress(quint64 request) {
    std::unique_lock<std::mutex> lock(m_workersMutex);
    // True as soon as the engine stops, a newer request goes out or the reply moves the state on;
    // false only when the whole limit passed with none of these.
    const bool settled = m_workersDone.wait_for(
        lock, std::chrono::milliseconds(m_baseAddressTimeoutMs), [this, request] {
            return m_stopping.load() || m_request != request ||
                   m_state.load() != BaseAddressRequested;
        });
    if (settled)
        return;
    int expected = BaseAddressRequested;
    if (m_state.compare_exchange_strong(expected, TimedOut)) {
        QLOG_ERROR() << "Firmware update failed: the device did not answer the base-address "
                        "request within"
                     << m_baseAddressTimeoutMs << "ms";
    }
}

int OtaImp::process(const unsigned char* data, int length, IOtaNotify* notify) {
    if (m_state.load() == Running) {
        QLOG_TRACE() << "back data :"
                     << QByteArray(reinterpret_cast<const char*>(data), length).toHex();
        m_replyPending = false;
        return 1;
    }
    QLOG_TRACE() << "process upgrade by OtaImp::process";
    // Copied into a worker that outlives this call; the worker runs the whole erase and write, so
    // process returns at once.
    QByteArray reply(reinterpret_cast<const char*>(data), length);
    {
        std::lock_guard<std::mutex> lock(m_workersMutex);
        ++m_workers;
    }
    std::thread([this, reply, notify] {
        handleReply(reply, notify);
        // Signalled under the lock: the destructor may free this object as soon as it sees 0.
        std::lock_guard<std::mutex> lock(m_workersMutex);
        --m_workers;
        m_workersDone.notify_all();
    }).detach();
    return 0;
}

void OtaImp::handleReply(QByteArray reply, IOtaNotify* notify) {
    // A base-address reply has at least eight bytes, starts 0x00 0x01 and holds the flash base,
    // little-endian, in bytes 4 to 7.
    if (reply.size() < 8 || reply.at(0) != '\x00' || reply.at(1) != '\x01')
        return;
    // One compare-and-set, so that a repeated base-address reply cannot start a second run.
    int expected = BaseAddressRequested;
    if (!m_state.compare_exchange_strong(expected, Running))
        return;
    {
        // The base-address watcher may stop waiting.
        std::lock_guard<std::mutex> lock(m_workersMutex);
        m_workersDone.notify_all();
    }
    QLOG_TRACE() << "erase :" << reply.toHex();
    QLOG_TRACE() << "erase : count : " << m_total;
    erase(notify, reply);
}

void OtaImp::erase(IOtaNotify* notify, const QByteArray& reply) {
    m_state = Running;
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.constData());
    m_address = quint32(bytes[4]) | quint32(bytes[5]) << 8 | quint32(bytes[6]) << 16 |
                quint32(bytes[7]) << 24;
    const int pages = m_size / PageSize + (m_size % PageSize ? 1 : 0);
    for (int i = 0; i < pages; ++i) {
        const quint32 pageAddress = m_address + quint32(i) * PageSize;
        ++m_step;
        notify->notifyProgress(progress());
        QLOG_TRACE() << "erased flash : " << addressText(pageAddress);
        // Raised before the send: the acknowledgment may arrive while sendData still waits for the
        // write, and raising it afterwards would wipe out that reply.
        m_replyPending = true;
        sendCommand(PageErase, pageAddress, nullptr, 0, notify);
        // On timeout the state is already TimedOut, and the run ends with the remaining pages
        // untouched.
        if (!waitReply())
            return;
    }
    write(notify);
}

void OtaImp::write(IOtaNotify* notify) {
    QLOG_TRACE() << "OtaImp::write start : ";
    const auto* image = reinterpret_cast<const unsigned char*>(m_image.constData());
    // Only full pieces advance m_step; the short last piece does not, and progress then jumps to
    // 100.
    const int pieces = m_size / PieceSize;
    for (int k = 0; k < pieces; ++k) {
        const quint32 flashAddress = m_address + quint32(k) * PieceSize;
        ++m_step;
        notify->notifyProgress(progress());
        QLOG_TRACE() << "write flash : " << addressText(flashAddress);
        m_replyPending = true;
        sendCommand(WriteData, flashAddress, image + std::ptrdiff_t{k} * PieceSize, PieceSize,
                    notify);
        if (!waitReply())
            return;
    }
    const int rest = m_size % PieceSize;
    // A 130-byte tail still goes out as a full-size, zero-padded packet, with its length field
    // saying 130.
    if (rest != 0) {
        const quint32 flashAddress = m_address + quint32(pieces) * PieceSize;
        QLOG_TRACE() << "write flash : " << addressText(flashAddress);
        m_replyPending = true;
        sendCommand(WriteData, flashAddress, image + std::ptrdiff_t{pieces} * PieceSize, rest,
                    notify);
        if (!waitReply())
            return;
    }
    notify->notifyProgress(100);
    sendDataLong(Reboot, imageCrc(image, m_size), quint32(m_size), notify);
    // The buffer goes before the state says idle: a new update may fill it from then on.
    m_image = QByteArray();
    QLOG_DEBUG() << "OtaImp::write end quit : ";
    m_state = Idle;
}

void OtaImp::sendCommand(int command, quint32 address, const unsigned char* payload, int n,
                         IOtaNotify* notify) {
    // Write packet: command, u16 n+6, u32 address, u16 n, payload, all little-endian and always
    // the full 244 bytes; n = 235 gives 241 in the first field. Erase packet: command, u16 4, u32
    // address, seven bytes in all.
    unsigned char packet[WritePacketSize] = {};
    int length = 0;
    packet[0] = static_cast<unsigned char>(command);
    if (command == WriteData) {
        putU16(packet + 1, quint32(n) + 6);
        putU32(packet + 3, address);
        putU16(packet + 7, quint32(n));
        if (payload && n > 0)
            std::copy(payload, payload + n, packet + 9);
        length = WritePacketSize;
    } else {
        putU16(packet + 1, 4);
        putU32(packet + 3, address);
        length = 7;
    }
    QLOG_TRACE() << "send type : " << commandName(command);
    notify->sendData(packet, length);
}

void OtaImp::sendDataLong(int command, quint32 check, quint32 size, IOtaNotify* notify) {
    unsigned char packet[11] = {};
    packet[0] = static_cast<unsigned char>(command);
    putU16(packet + 1, 8);
    putU32(packet + 3, size);
    putU32(packet + 7, check);
    QString text = QStringLiteral("send_data_long ");
    for (unsigned char byte : packet)
        text += QStringLiteral("%1-").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    text += QStringLiteral("end\n");
    qDebug().noquote() << text;
    notify->sendData(packet, int(sizeof packet));
    QLOG_DEBUG() << "ota success!";
}

bool OtaImp::waitReply() {
    // Returns at once when the reply came before the wait began. Otherwise it polls every PollMs
    // for up to ReplyTimeoutMs, about 100 polls with the defaults, and a stop ends it as a failure
    // too.
    const qint64 startMs = m_clock();
    if (!m_replyPending.load())
        return true;
    for (;;) {
        m_sleep(PollMs);
        // Time before flag: a reply that lands in the last poll still counts as late.
        if (m_clock() - startMs >= ReplyTimeoutMs || m_stopping.load())
            break;
        if (!m_replyPending.load())
            return true;
    }
    m_state = TimedOut;
    QLOG_TRACE() << "timeout ... " << m_replyPending.load();
    return false;
}

int OtaImp::progress() const {
    qDebug().noquote() << QStringLiteral("progress %1 total %2\n").arg(m_step).arg(m_total);
    // Integer percent: step 45 of 47 gives 95. init must have set m_total, the divisor.
    return m_step * 100 / m_total;
}

// Covers the bytes from 256 up to size: blocks-1 full blocks from offset 256, then the remainder.
// For 1000 bytes that is offsets 256 and 512, then 232 bytes from 768. Images of at most 256 bytes
// give 0.
quint32 OtaImp::imageCrc(const unsigned char* image, int size) {
    quint32 crc = 0;
    const int blocks = size / 256;
    int offset = 256;
    for (int i = 0; i + 1 < blocks; ++i, offset += 256)
        crc = crcUpdate(crc, image + offset, 256);
    if (blocks >= 1 && size % 256)
        crc = crcUpdate(crc, image + offset, size % 256);
    return crc;
}

quint32 OtaImp::crcUpdate(quint32 crc, const unsigned char* data, int length) {
    const auto& table = crcTable();
    // For each byte, the index is the value divided by 256 as a signed number, xored with the byte
    // and masked to eight bits. The left shift drops the value's top byte.
    for (int i = 0; i < length; ++i) {
        // Signed division truncates toward zero; it differs from a shift for negative values.
        const qint32 high = static_cast<qint32>(crc) / 256;
        crc = (crc << 8) ^ table[(static_cast<quint32>(high) ^ data[i]) & 0xFF];
    }
    return crc;
}
