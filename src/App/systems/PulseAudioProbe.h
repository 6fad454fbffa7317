#pragma once

#include <QString>

struct pa_mainloop;
struct pa_context;

/// One short-lived connection to the sound server (PulseAudio, or PipeWire's pulse server)
/// for a question about it; every wait is bounded.
class PulseAudioProbe {
public:
    /// What the server says of one source.
    struct SourceState {
        bool muted = false;
        bool volumeIsZero = false;
    };

    explicit PulseAudioProbe(int timeoutMs = 3000);
    ~PulseAudioProbe();
    PulseAudioProbe(const PulseAudioProbe&) = delete;
    PulseAudioProbe& operator=(const PulseAudioProbe&) = delete;

    /// Connects without starting a server; false with the reason when none answers.
    bool connect(QString* error);
    /// The default source (microphone) of the server; empty on failure.
    QString defaultSourceName();
    bool sourceState(const QString& name, SourceState* state);

private:
    template <typename Done> bool iterateUntil(Done done);

    int m_timeoutMs;
    qint64 m_deadline = 0;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};
