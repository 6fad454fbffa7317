#pragma once

#include "logic/businessLogic/workflow/chating/ChatInfo.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSharedPointer>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <memory>

class MeetingHelper;
class PcmSpool;
class SpeakerFuncImpl;

/// Keeps one finished meeting: writes its transcript and stereo recording, uploads them and
/// waits for the backend's answer to the record post. It works on its own copy of the meeting
/// and needs nothing of the meeting function: a new meeting may start meanwhile, and the
/// meeting function may go. Save threads belong to the process (`launch`), delete themselves
/// when they end, and the quit waits for them a bounded time (`waitForRunning`).
class SaveThread : public QThread {
    Q_OBJECT
public:
    /// What the meeting function hands over at its final action.
    struct Meeting {
        QVector<ChatInfo> speakerLines;
        QVector<ChatInfo> recordLines;
        /// The two captured streams; either may be null (no such source).
        std::shared_ptr<PcmSpool> micPcm;
        std::shared_ptr<PcmSpool> speakerPcm;
        bool chatEnable = false;
        /// Names the meeting's local record.
        qint64 startTime = 0;
        /// The meeting's row in the record store (0: none was stored).
        qint32 rowId = 0;
        /// Whole seconds of the mix; written by the mix step.
        int duration = 0;
        /// Completes the local record; shared so that it outlives a meeting function that goes.
        QSharedPointer<MeetingHelper> helper;
        /// The meeting function that handed the meeting over, while it exists (GUI thread).
        QPointer<SpeakerFuncImpl> owner;
    };

    /// How long the quit waits for running saves.
    static constexpr int kQuitWaitMs = 10000;

    /// Not started; tests run it by hand. `launch` is the program's way.
    explicit SaveThread(Meeting meeting, QObject* parent = nullptr);
    ~SaveThread() override;

    /// On the GUI thread: a save thread without parent that deletes itself once it has ended,
    /// started with the inherited priority.
    static QPointer<SaveThread> launch(Meeting meeting);
    /// Save threads whose run has not ended, of one owner (null: all).
    static QList<SaveThread*> running(const SpeakerFuncImpl* owner = nullptr);
    /// Off the GUI thread: waits up to `timeoutMs` for every running save to end; logs one
    /// warning for each save still running then and gives their number.
    static int waitForRunning(int timeoutMs);

    const Meeting& meeting() const { return m_meeting; }
    /// True once the reply (or the owner's end) has woken the thread.
    bool isReplied() const;

    /// How long the thread waits for the backend's answer before it gives up.
    static int replyTimeoutMs();
    static void setReplyTimeoutMs(int milliseconds);

signals:
    void signalReceived();

public slots:
    /// Wakes the thread; a wake-up before it waits is kept.
    void notifyExit();

protected:
    void run() override;

private:
    void save();
    void ended();
    /// Whether the process is ending, so the save stops before the named step (logged).
    bool stopsForTheEnd(const char* before) const;

    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_replied = false;
    Meeting m_meeting;
    /// The owner as it was at the start, only compared, never used.
    const SpeakerFuncImpl* m_ownerTag = nullptr;
};

Q_DECLARE_METATYPE(QPointer<SaveThread>)
