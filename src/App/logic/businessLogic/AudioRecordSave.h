#pragma once

#include "logic/client/AudioRecordVO.h"

#include <QString>

class QObject;

#include <functional>

/// Finishes one stopped recording of the record and subtitle function: its WAV, the upload of
/// the WAV and the record post, on a thread of its own and on copies of what it needs, so the
/// recording logic and its device may go meanwhile and the GUI thread never waits for the
/// network. Saves belong to the process, and the quit waits for them a bounded time
/// (`waitForRunning`). Before the upload a save leaves a note of its record in the pending
/// folder, removed once the post is answered: a save that the quit abandoned is taken up again
/// at the next start, or at the login of its user (`takeUpLeftovers`). Saves pass the
/// process's `SaveGate`: one still running when the process ends stops at its next step and
/// keeps its note.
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
        /// The note a save taken up again was read from; removed once its post is answered.
        /// Empty for a new save, which writes its own.
        QString notePath;
        /// The WAV's device and inode as its check found it (the take-up's, or the save's
        /// own once it wrote the WAV): the upload sends that file only.
        quint64 checkedDevice = 0;
        quint64 checkedInode = 0;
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
    /// GUI thread, at start: takes up the notes a former run left once the event loop runs,
    /// and again at every login (`ILoginBL::userLogin`), while `context` lives.
    static void takeUpLeftovers(QObject* context);
    /// GUI thread: takes up the saves whose notes a former run left, for the logged-in user or,
    /// without one, the user the user file holds (who stays logged out); gives their number.
    /// Only a note named "<WAV file name>.json" whose WAV is a regular file of this user's
    /// inside the record folder (links resolved) is taken; the others are kept as
    /// "<note>.bad-<time>". A note that is a link is not read, and the pending folder only
    /// when it lies inside the record folder (links resolved). Notes of another user wait for
    /// that user; a note whose save runs, or whose post had no answer in this run, is left for
    /// now.
    static int resumeLeftovers();

    /// "<record folder>/pending".
    static QString pendingFolder();
    /// How long a save waits for the answer to its record post (120 s).
    static int replyTimeoutMs();
    static void setReplyTimeoutMs(int milliseconds);
    /// Seam: called on a save's thread with its WAV path after the WAV's check, just before it
    /// is opened for the upload (tests change the file there); an empty one removes it.
    static void setBeforeUpload(std::function<void(const QString& wavPath)> step);
};
