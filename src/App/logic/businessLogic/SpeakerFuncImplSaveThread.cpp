// The save thread of an ended meeting. The file is named after the meeting function: the meeting
// save's log lines carry its source path.
#include "logic/businessLogic/SaveThread.h"

#include "QsLog.h"
#include "form/floating/MeetingHelper.h"
#include "logic/businessLogic/SaveGate.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>

#include <atomic>

namespace {

std::atomic<int> g_replyTimeoutMs{120000};

/// The process's running saves. Never destroyed: a save the quit abandoned may still end
/// while the process's statics go.
struct SaveRegistry {
    QMutex lock;
    QWaitCondition ended;
    QList<SaveThread*> running;
};

SaveRegistry& saveRegistry() {
    static SaveRegistry* r = new SaveRegistry;
    return *r;
}

void enlistSave(SaveThread* thread) {
    SaveRegistry& r = saveRegistry();
    QMutexLocker lock(&r.lock);
    if (!r.running.contains(thread))
        r.running.append(thread);
}

void delistSave(SaveThread* thread) {
    SaveRegistry& r = saveRegistry();
    QMutexLocker lock(&r.lock);
    r.running.removeAll(thread);
    r.ended.wakeAll();
}

} // namespace

SaveThread::SaveThread(Meeting meeting, QObject* parent)
    : QThread(parent), m_meeting(std::move(meeting)) {
    m_ownerTag = m_meeting.owner.data();
    connect(this, &SaveThread::signalReceived, this, &SaveThread::notifyExit);
}

SaveThread::~SaveThread() {
    delistSave(this);
}

QPointer<SaveThread> SaveThread::launch(Meeting meeting) {
    auto* thread = new SaveThread(std::move(meeting));
    // The object lives on the GUI thread, which deletes it once the run has ended.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    enlistSave(thread);
    QPointer<SaveThread> guard(thread);
    thread->start(QThread::InheritPriority);
    return guard;
}

QList<SaveThread*> SaveThread::running(const SpeakerFuncImpl* owner) {
    SaveRegistry& r = saveRegistry();
    QMutexLocker lock(&r.lock);
    QList<SaveThread*> out;
    for (SaveThread* thread : qAsConst(r.running)) {
        if (!owner || thread->m_ownerTag == owner)
            out.append(thread);
    }
    return out;
}

int SaveThread::waitForRunning(int timeoutMs) {
    SaveRegistry& r = saveRegistry();
    QMutexLocker lock(&r.lock);
    QDeadlineTimer deadline(timeoutMs);
    while (!r.running.isEmpty()) {
        if (!r.ended.wait(&r.lock, deadline))
            break;
    }
    for (SaveThread* thread : qAsConst(r.running))
        QLOG_WARN() << "Quit: the save of the meeting started at" << thread->m_meeting.startTime
                    << "has not ended within" << timeoutMs << "ms; it is abandoned";
    return r.running.size();
}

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
    // Held for the whole run: the process's end wakes the wait below and waits for the pass.
    const SaveGate::Pass pass(
        QStringLiteral("the save of the meeting started at %1").arg(m_meeting.startTime), [this] {
            QMutexLocker lock(&m_mutex);
            m_condition.wakeAll();
        });
    // The process is ending: nothing it has may be touched.
    if (!pass)
        return;
    enlistSave(this);
    save();
    ended();
}

void SaveThread::save() {
    QLOG_DEBUG() << "saveAllChatList";
    QString chatJson;
    SpeakerFuncImpl::saveAllChatList(m_meeting, chatJson);

    if (stopsForTheEnd("its mix"))
        return;
    QLOG_DEBUG() << "mix2PcmsToStereo";
    QString wavePath;
    if (!SpeakerFuncImpl::mix2PcmsToStereo(m_meeting, wavePath))
        return;

    if (stopsForTheEnd("its upload"))
        return;
    QLOG_DEBUG() << "uploadRecord";
    SpeakerFuncImpl::uploadRecord(m_meeting, chatJson, wavePath, this);
    if (stopsForTheEnd("the answer to its record post"))
        return;

    qDebug() << "Waiting for signal...";
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(g_replyTimeoutMs.load());
        while (!m_replied && !SaveGate::closed()) {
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

bool SaveThread::stopsForTheEnd(const char* before) const {
    if (!SaveGate::closed())
        return false;
    QLOG_INFO() << "Process end: the save of the meeting started at" << m_meeting.startTime
                << "stops before" << before;
    return true;
}

void SaveThread::ended() {
    // Whatever the outcome, the meeting's row is no longer waited for; on the GUI thread,
    // behind the record post's reply, which completes the row when it came.
    if (m_meeting.helper && m_meeting.rowId != 0) {
        const QSharedPointer<MeetingHelper> helper = m_meeting.helper;
        const qint32 row = m_meeting.rowId;
        QMetaObject::invokeMethod(
            helper.data(), [helper, row] { helper->endSave(row); }, Qt::QueuedConnection);
    }
    delistSave(this);
}
