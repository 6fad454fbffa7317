#pragma once

#include <QString>
#include <QStringList>

/// A blocking stream of 16 kHz mono 16-bit PCM from one sound input, read on a polling thread;
/// the sound-server layer of `WinCoreAudioInput`, replaceable in tests.
class ICaptureStream {
public:
    virtual ~ICaptureStream();
    /// Opens the first input whose description contains one of the names (case-sensitive),
    /// else the default input; false when there is none. `description` names the chosen one.
    virtual bool open(const QStringList& names, QString* description) = 0;
    /// Up to `size` bytes, waiting about one packet (10 ms); 0 when none came, -1 on failure.
    virtual int read(char* data, int size) = 0;
    virtual void close() = 0;
};
