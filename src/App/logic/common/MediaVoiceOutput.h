#pragma once

#include "logic/common/VoiceOutput.h"

#include <QMutex>
#include <QWaitCondition>

/// The voice output over Qt Multimedia: a QMediaPlayer on a thread of its own whose event loop
/// runs, since the waiting worker's thread runs none.
class MediaVoiceOutput : public VoiceOutput {
public:
    MediaVoiceOutput() = default;
    ~MediaVoiceOutput() override = default;
    MediaVoiceOutput(const MediaVoiceOutput&) = delete;
    MediaVoiceOutput& operator=(const MediaVoiceOutput&) = delete;

    bool play(const QUrl& url, QString* error) override;
    void stop() override;

private:
    /// Called on the player's thread when the media ends or fails.
    void finish(bool played, const QString& error);

    QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_stopped = false;
    bool m_finished = false;
    bool m_played = false;
    QString m_error;
};
