#pragma once

#include <QString>
#include <QUrl>

/// Plays the audio at one address for a worker thread that waits until it has been heard.
class VoiceOutput {
public:
    virtual ~VoiceOutput() = default;
    /// Blocks until the audio has played to its end (true), or failed or was stopped (false,
    /// with the reason in `error`).
    virtual bool play(const QUrl& url, QString* error) = 0;
    /// Ends a running play() early; safe from any thread, before, during or after play().
    virtual void stop() = 0;
};
