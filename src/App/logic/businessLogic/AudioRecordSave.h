#pragma once

#include "logic/client/AudioRecordVO.h"

#include <QString>

#include <functional>

/// Finishes one stopped recording of the record and subtitle function: its WAV, the upload of
/// the WAV and the record post, on a thread of its own and on copies of what it needs, so the
/// recording logic and its device may go meanwhile and the GUI thread never waits for the
/// network. Saves belong to the process, and the quit waits for them a bounded time
/// (`waitForRunning`). Before the upload a save leaves a note of its record in the pending
/// folder, removed once the post is answered: a save that the quit abandoned is taken up again
/// at the next start (`resumeLeftovers`).
class AudioRecordSave {
public:
    struct Job {
        /// The record as the stop filled it; the save adds the file, duration and URL fields.
        AudioRecordVO record;
        /// The run's own PCM file, removed once its WAV is written. Empty for a save taken up
        /// again, whose WAV exists.
        QString pcmPath;
        /// Where the WAV goes (or is); `record.filename` and `record.filepath` name it.
        QString wavPath;
        /// Whether a user was logged in at the stop: without one the WAV stays here.
        bool loggedIn = false;
        /// On the GUI thread: the save's steps, as the stop reports them ("上传音频文件到云端...").
        std::function<void(const QString& message)> progress;
        /// On the GUI thread, once: code 0 saved (empty message), 1 failed with the message,
        /// `kKeptHere` not sent for a logged-out user (the WAV stays).
        std::function<void(const AudioRecordVO& record, int code, const QString& message)> finished;
    };

    static constexpr int kKeptHere = 2;

    AudioRecordSave() = delete;

    /// Any thread: starts the save on a thread of its own.
    static void launch(Job job);
    /// Saves that have not ended.
    static int running();
    /// Off the GUI thread: waits up to `timeoutMs` for every running save to end; logs one
    /// warning for each save still running then (its note stays) and gives their number.
    static int waitForRunning(int timeoutMs);
    /// Takes up the saves whose notes a former run left; gives their number. Notes without
    /// their WAV are kept as "<note>.bad-<time>"; a logged-out user's stay for a later start.
    static int resumeLeftovers();

    /// "<record folder>/pending".
    static QString pendingFolder();
    /// How long a save waits for the answer to its record post (120 s).
    static int replyTimeoutMs();
    static void setReplyTimeoutMs(int milliseconds);
};
