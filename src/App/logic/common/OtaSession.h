#pragma once

#include "logic/common/OtaPacket.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

/// The command/reply step machine of one firmware update over USB HID: which command the next
/// timer tick sends, what a reply changes, the packet bytes of each command and the image
/// checksum. Each user (the product update, the developer tool) owns its own session.
class OtaSession {
public:
    /// Bit of the step byte that marks a command waiting for its reply.
    static constexpr uint8_t PendingBit = 0x10;
    /// Step byte after a successful update; also the `ota_stop` status of success.
    static constexpr uint8_t StatusSuccess = 2;
    /// `ota_stop` status of an update given up (no step uses it).
    static constexpr uint8_t StatusFailed = 8;
    static constexpr uint32_t SectorSize = 4096;
    static constexpr uint32_t ChunkSize = 55;
    /// The checksum leaves out the image's first bytes, so a shorter image has nothing to check.
    static constexpr uint32_t ChecksumStart = 256;
    static constexpr qint64 ReplyTimeoutMs = 2000;
    /// Resends of one unanswered command before the update is given up.
    static constexpr int MaxResends = 3;

    /// What a timer tick asks of the session's user.
    enum class Tick {
        None,  ///< nothing to do (a reply is awaited, or the step only traces)
        Send,  ///< send `command()` through `build`
        Reset, ///< send the reset command and stop with success, without waiting for a reply
        Fail,  ///< the device stopped answering: stop with `StatusFailed`
    };
    /// What a reply did.
    enum class Reply {
        Ignored,     ///< malformed, or no command was waiting for it
        Other,       ///< not the waiting command's type: the next tick sends that command again
        BaseAddress, ///< base address stored, version query next
        Version,     ///< version stored, erasing next
        EraseNext,   ///< a sector erased, more to erase
        EraseDone,   ///< the last sector erased, data next
        WriteNext,   ///< a chunk written, more to write
        WriteDone,   ///< the last chunk written, reset next
        ResetDone,   ///< the reset was acknowledged
    };

    /// Step 1 with no reply pending, counters at 0; keeps the image for the commands.
    void start(const QByteArray& image, qint64 nowMs);
    /// One tick of the 1 ms timer at time `nowMs`.
    Tick tick(qint64 nowMs);
    /// The command a `Tick::Send` asks for.
    cmd_type command() const { return m_pendingCommand; }
    /// Handles one input report from the device.
    Reply reply(const uint8_t* data, size_t length);
    /// Fills the packet for `command` and returns how many of `packetBytes` to send (0 for an
    /// unknown command). Counters move only on acknowledgements, so building again repeats
    /// the same packet.
    int build(cmd_type command);
    const uint8_t* packetBytes() const { return reinterpret_cast<const uint8_t*>(&m_packet); }
    /// The step byte takes the status; further ticks and replies do nothing.
    void stop(uint8_t status);

    /// Data-phase progress after sending the current chunk: chunks × 5500 / image length in
    /// unsigned 32 bits, at most 99.
    int dataProgress() const;
    /// The same in percent computed in single precision, as the tool's bar shows it.
    int dataProgressFloat() const;

    uint8_t stepByte() const { return m_step; }
    int step() const { return m_step & 0x0F; }
    uint32_t baseAddress() const { return m_baseAddr; }
    uint32_t version() const { return m_version; }
    int erasedSectors() const { return m_eraseSector; }
    int sentChunks() const { return m_sendDataIndex; }
    const QByteArray& image() const { return m_image; }
    qint64 startTimeMs() const { return m_startMs; }

    /// The image checksum over bytes 256 … length − 1 (0 when there are none).
    static uint32_t checksum(const QByteArray& image, uint32_t length);
    /// The checksum's per-byte step over `count` bytes from `crc`.
    static uint32_t crcUpdate(uint32_t crc, const uint8_t* data, size_t count);
    /// "0a 00 …" for traces.
    static QString hex(const uint8_t* data, size_t count);
    /// A protocol trace: to Qt's debug output exactly as given (ending "\r\n"), and to the log.
    static void trace(const QString& text);

private:
    OtaPacket m_packet{};
    uint8_t m_step = 0;
    uint32_t m_baseAddr = 0;
    uint32_t m_version = 0;
    int m_eraseSector = 0;
    int m_sendDataIndex = 0;
    QByteArray m_image;
    qint64 m_startMs = 0;
    cmd_type m_pendingCommand = cmd_get_baseaddr;
    /// The last command sent has not been acknowledged: sending it again is a resend.
    bool m_unacked = false;
    int m_resends = 0;
    qint64 m_sentAtMs = 0;
};
