#pragma once

#include "logic/businessLogic/workflow/chating/ChatInfo.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

class SpeakerFuncImpl;

/// Keeps one finished meeting: writes its transcript and stereo recording, uploads them and
/// waits for the backend's answer to the record post. It works on its own copy of the meeting,
/// so a new meeting may start meanwhile.
class SaveThread : public QThread {
    Q_OBJECT
public:
    /// What the meeting function hands over at its final action.
    struct Meeting {
        QVector<ChatInfo> speakerLines;
        QVector<ChatInfo> recordLines;
        QByteArray micPcm;
        QByteArray speakerPcm;
        bool chatEnable = false;
        /// Names the meeting's local record.
        qint64 startTime = 0;
        /// Whole seconds of the mix; written by the mix step.
        int duration = 0;
    };

    /// The owner must outlive the thread (it waits for its save threads when it goes).
    SaveThread(SpeakerFuncImpl* owner, Meeting meeting, QObject* parent = nullptr);
    ~SaveThread() override;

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
    SpeakerFuncImpl* m_owner;
    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_replied = false;
    Meeting m_meeting;
};

Q_DECLARE_METATYPE(QPointer<SaveThread>)
