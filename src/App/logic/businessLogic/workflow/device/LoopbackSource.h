#pragma once

#include "logic/businessLogic/workflow/device/speaker/WaveFormat.h"

#include <QString>

/// What the computer plays, as packets of interleaved samples read on the capture worker's
/// thread: the sound server's monitor of the default playback device, or a scripted source in
/// tests.
class LoopbackSource {
public:
    /// The set-up step that failed, in the order the set-up takes them.
    enum class OpenStep { Opened, Server, Device, Stream };

    /// The format the stream delivers and its timing, as the server granted them.
    struct Format {
        int channels = 0;
        int sampleRate = 0;
        int bitsPerSample = 0;
        bool isFloat = false;
        int periodFrames = 0; ///< frames of one packet
        int bufferFrames = 0; ///< frames the stream buffers at most
        qint64 latencyUs = 0;
    };

    struct OpenResult {
        OpenStep step = OpenStep::Server;
        Format format;
        QString error; ///< why the step failed
        bool ok() const { return step == OpenStep::Opened; }
    };

    enum class ReadResult { Packet, TimedOut, Failed };

    /// One packet; `data` stays valid until the next read or close and is null when silent.
    struct Packet {
        const char* data = nullptr;
        int frames = 0;
        bool silent = false;
        bool discontinuity = false; ///< audio was lost before this packet
        int pendingFrames = 0;      ///< frames already waiting behind this packet
        QString error;              ///< why the read failed
    };

    virtual ~LoopbackSource();
    /// Opens the capture asking for `wanted` (a sample rate of 0: the device's own rate).
    virtual OpenResult open(const WaveFormat& wanted) = 0;
    /// The next packet, waiting at most `timeoutMs` for it.
    virtual ReadResult read(int timeoutMs, Packet* packet) = 0;
    /// Releases the stream; a later open starts afresh.
    virtual void close() = 0;
};
