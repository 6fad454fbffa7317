#pragma once

#include "logic/businessLogic/workflow/device/PcmSpool.h"

#include <QByteArray>

#include <memory>

class IRecordCallback;

/// A capture source of 16 kHz mono 16-bit PCM. Sources are owned through QSharedPointers of
/// their concrete classes; the destructor is protected so that none is deleted through this face.
class IRecordDevice {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    /// The receiver of the chunks; null for none. Not owned.
    virtual void setCallback(IRecordCallback* callback) = 0;

    /// Every chunk delivered since the adapter's last start, in order, as a stream on disk
    /// (never null); kept after stop so a finished function can still save it. A holder keeps
    /// its stream when the next start begins another.
    std::shared_ptr<PcmSpool> recording() const { return m_recording.current(); }
    /// Begins a fresh, empty recording.
    void restartRecording() { m_recording.renew(); }

protected:
    /// Appends a delivered chunk to the current recording (any thread).
    void record(const char* data, qint64 size) { m_recording.append(data, size); }
    /// Writes out what the current recording still gathers; each source's stop calls it.
    void flushRecording() { m_recording.flush(); }
    IRecordDevice() = default;
    ~IRecordDevice() = default;
    IRecordDevice(const IRecordDevice&) = default;
    IRecordDevice& operator=(const IRecordDevice&) = default;

private:
    PcmSpoolSlot m_recording;
};
