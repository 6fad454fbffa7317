#pragma once

#include <QByteArray>

/// What the firmware engine needs of its owner: packet writes, progress and record release.
class IOtaNotify {
public:
    virtual ~IOtaNotify() = default;

    /// Writes the packet and waits until the platform reports the write done.
    virtual void sendData(const QByteArray& packet) = 0;
    /// The same for raw bytes, except that a reboot packet (byte 0 is 9) is not waited for.
    virtual void sendData(const unsigned char* data, int length) = 0;
    virtual void notifyProgress(int percent) = 0;
    virtual void clearChars() = 0;
};
