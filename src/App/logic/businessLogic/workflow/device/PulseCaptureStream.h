#pragma once

#include "logic/businessLogic/workflow/device/ICaptureStream.h"

struct pa_simple;

/// Capture from a PulseAudio source through the simple API: the source is picked by its
/// description from the server's list, and each read blocks for one 10 ms packet.
class PulseCaptureStream : public ICaptureStream {
public:
    PulseCaptureStream();
    ~PulseCaptureStream() override;
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    bool open(const QStringList& names, QString* description) override;
    int read(char* data, int size) override;
    void close() override;

    /// Sources as (name, description) in the server's order; empty when it cannot be reached.
    static QList<QPair<QString, QString>> listSources();

private:
    pa_simple* m_stream = nullptr;
};
