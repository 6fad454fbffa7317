/*
 * Turns encoded frames from the device listener into PCM blocks for the receiver. Each message
 * goes to one of two decoders by its size: exactly 57 bytes goes to mSBC, and anything else is
 * parsed as SBC. Every frame adds a fixed-size slot to its format's buffer, zero-filled where
 * decoding fails. deliver hands a buffer on once it holds a full block.
 */
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"

#include "logic/businessLogic/workflow/IRecordCallback.h"
#include "logic/businessLogic/workflow/device/SbcDecoder.h"

#include "QsLog.h"

#include <cstring>

namespace {
// The decoder may write up to this much for one SBC frame; the buffer keeps room for it behind
// the last partial block.
constexpr size_t kSbcDecodeCapacity = 512;
} // namespace

// One state per format, so messages of both kinds can alternate without reinitialising a decoder.
RowDataRecordDevice::RowDataRecordDevice()
    : m_sbc(std::make_unique<SbcDecoderState>()), m_msbc(std::make_unique<SbcDecoderState>()) {}

RowDataRecordDevice::~RowDataRecordDevice() {
    sbcDecoderClose(*m_sbc);
    sbcDecoderClose(*m_msbc);
}

void RowDataRecordDevice::start() {
    m_sbcFill = 0;
    m_warnedNonFrame = false;
    QLOG_INFO() << "RowDataRecordDevice::start()";
}

void RowDataRecordDevice::stop() {
    if (m_sbcFill != 0)
        deliver();
    flushRecording();
    QLOG_INFO() << "RowDataRecordDevice::stop()";
}

void RowDataRecordDevice::setCallback(IRecordCallback* callback) {
    m_callback = callback;
}

void RowDataRecordDevice::onSbcData(QByteArray msg) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(msg.constData());
    const size_t size = static_cast<size_t>(msg.size());

    if (msg.size() == kMsbcFrameBytes) {
        if (!m_msbc->open)
            msbcDecoderOpen(*m_msbc);
        uint8_t* out = m_msbcBuffer + m_msbcFill;
        size_t written = 0;
        // On a decode error the whole 240-byte slot is zeroed, so every mSBC message advances the
        // buffer by exactly 240 bytes; four messages make 960 bytes and trigger a delivery.
        if (sbcDecodeFrame(*m_msbc, bytes, size, out, kMsbcPcmBytes, &written))
            written = 0;
        std::memset(out + written, 0, kMsbcPcmBytes - written);
        m_msbcFill += kMsbcPcmBytes;
    } else {
        const int length = sbcFrameLength(bytes, size);
        // A length of 0 (no sync byte) or one longer than the message means no whole frame is
        // present.
        if (length == 0 || static_cast<size_t>(length) > size) {
            if (!m_warnedNonFrame) {
                QLOG_WARN() << "RowDataRecordDevice: dropped a message of" << msg.size()
                            << "bytes that holds no SBC frame (further ones are dropped quietly)";
                m_warnedNonFrame = true;
            }
            return;
        }
        // The SBC decoder is opened on the first valid frame only, and later frames reuse it.
        if (m_frameLength == 0)
            m_frameLength = sbcDecoderOpen(*m_sbc, bytes, size);
        uint8_t* out = m_sbcBuffer + m_sbcFill;
        size_t written = 0;
        // The decoder may write up to 512 bytes, but the fill advances by only 256, so any extra
        // output is overwritten by the next frame.
        if (sbcDecodeFrame(*m_sbc, bytes, static_cast<size_t>(length), out, kSbcDecodeCapacity,
                           &written))
            written = 0;
        if (written < static_cast<size_t>(kSbcPcmBytes))
            std::memset(out + written, 0, kSbcPcmBytes - written);
        m_sbcFill += kSbcPcmBytes;
    }

    if (m_sbcFill >= kSbcBlockBytes || m_msbcFill >= kMsbcBlockBytes)
        deliver();
}

// Only full buffers are sent. The chunk wraps the buffer without copying, and the next frames
// overwrite that buffer.
void RowDataRecordDevice::deliver() {
    if (m_sbcFill >= kSbcBlockBytes) {
        record(reinterpret_cast<const char*>(m_sbcBuffer), m_sbcFill);
        const QByteArray chunk =
            QByteArray::fromRawData(reinterpret_cast<const char*>(m_sbcBuffer), m_sbcFill);
        if (m_callback)
            m_callback->onData(&chunk);
        m_sbcFill = 0;
    }
    if (m_msbcFill >= kMsbcBlockBytes) {
        record(reinterpret_cast<const char*>(m_msbcBuffer), m_msbcFill);
        const QByteArray chunk =
            QByteArray::fromRawData(reinterpret_cast<const char*>(m_msbcBuffer), m_msbcFill);
        if (m_callback)
            m_callback->onData(&chunk);
        m_msbcFill = 0;
    }
}
