/*
 * Runs one meeting's save on its own thread: the owner writes the chat list, mixes the two PCM
 * streams into a stereo WAV and posts the upload. The thread then waits until signalReceived,
 * routed through notifyExit, sets the replied flag, or until the reply timeout passes. The flag
 * and the condition share one mutex, so a reply that comes before the wait begins is not lost.
 */
#include "logic/businessLogic/SaveThread.h"

#include "QsLog.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"

#include <QDeadlineTimer>
#include <QDebug>

#include <atomic>

namespace {
// Shared by every save thread; the deadline is fixed when a wait begins, so a change only affects
// waits that start later.
std::atomic<int> g_replyTimeoutMs{120000};
}

SaveThread::SaveThread(SpeakerFuncImpl* owner, Meeting meeting, QObject* parent)
    : QThread(parent), m_owner(owner), m_meeting(std::move(meeting)) {
    connect(this, &SaveThread::signalReceived, this, &SaveThread::notifyExit);
}

SaveThread::~SaveThread() = default;

int SaveThread::replyTimeoutMs() {
    return g_replyTimeoutMs;
}

void SaveThread::setReplyTimeoutMs(int milliseconds) {
    g_replyTimeoutMs = milliseconds;
}

bool SaveThread::isReplied() const {
    QMutexLocker lock(&m_mutex);
    return m_replied;
}

void SaveThread::notifyExit() {
    QMutexLocker lock(&m_mutex);
    m_replied = true;
    m_condition.wakeAll();
}

void SaveThread::run() {
    QLOG_DEBUG() << "saveAllChatList";
    QString chatJson;
    m_owner->saveAllChatList(m_meeting, chatJson);

    QLOG_DEBUG() << "mix2PcmsToStereo";
    QString wavePath;
    // A failed mix ends the run before any upload, so no reply is awaited.
    if (!m_owner->mix2PcmsToStereo(m_meeting, m_meeting.micPcm, m_meeting.speakerPcm, wavePath))
        return;

    QLOG_DEBUG() << "uploadRecord";
    m_owner->uploadRecord(m_meeting, chatJson, wavePath, this);

    qDebug() << "Waiting for signal...";
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(g_replyTimeoutMs.load());
        // The loop absorbs spurious wake-ups; the deadline stays fixed across them, so such a
        // wake-up does not restart the timeout.
        while (!m_replied) {
            if (!m_condition.wait(&m_mutex, deadline)) {
                QLOG_WARN() << "No answer to the record post within" << g_replyTimeoutMs.load()
                            << "ms; the save ends without it";
                break;
            }
        }
    }
    qDebug() << "Signal received!";
    QLOG_DEBUG() << "save finish";
}
