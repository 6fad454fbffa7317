#pragma once

#include <QByteArray>

class IRecordCallback;

/// A capture source of 16 kHz mono 16-bit PCM. Sources are owned through QSharedPointers of
/// their concrete classes; the destructor is protected so that none is deleted through this face.
class IRecordDevice {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    /// The receiver of the chunks; null for none. Not owned.
    virtual void setCallback(IRecordCallback* callback) = 0;

    /// Every chunk delivered since the adapter's last start, in order; kept after stop so a
    /// finished function can still save it.
    QByteArray recordedData;

protected:
    IRecordDevice() = default;
    ~IRecordDevice() = default;
    IRecordDevice(const IRecordDevice&) = default;
    IRecordDevice& operator=(const IRecordDevice&) = default;
};
