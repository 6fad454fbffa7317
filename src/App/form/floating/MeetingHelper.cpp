/*
 * Tracks meetings through the record store and the float ball. startMeeting inserts a row and
 * remembers its (start time, row id) pair; saveRecord takes that pair back, fills in the row and
 * passes the files to the ball; endSave drops a pair whose save ended without saveRecord. The
 * status field follows each step so that onShowBall knows whether to show the ball.
 */
#include "form/floating/MeetingHelper.h"

#include "QsLog.h"
#include "form/floating/FloatBall.h"
#include "logic/client/QxDbClient.h"
#include "util/LogStat.h"

MeetingHelper::MeetingHelper(QObject* parent)
    : QObject(parent), m_ball(std::make_unique<FloatBall>()) {}

MeetingHelper::~MeetingHelper() = default;

void MeetingHelper::startMeeting(qint64 timestamp, const QString& title) {
    m_startTimestamp = timestamp;
    // Reset first, so a failed insert leaves 0 rather than the previous meeting's row.
    m_currentRow = 0;
    RecordDataVO record;
    record.createTime = timestamp;
    record.title = title;
    record.deleteFlag = 0;
    record.status = 1;
    // The id the store assigns names the row: start times are not unique.
    if (QxDbClient::instance()->insert(record) && record.id != 0) {
        m_openRows.append(qMakePair(timestamp, record.id));
        m_currentRow = record.id;
    } else {
        QLOG_ERROR_STAT("meeting record not stored: insert failed for the meeting started at"
                        << timestamp);
    }
    // Set whether or not the row was stored, so the ball runs either way.
    status = 0;
    m_ball->startMeeting(timestamp, title);
}

void MeetingHelper::onMeetingText(const QString& text) {
    status = 1;
    m_ball->onMeetingText(text);
}

void MeetingHelper::stopMeeting() {
    status = 2;
    m_ball->stopMeeting();
}

void MeetingHelper::saveRecord(const QString& filePath, const QString& content, int duration,
                               const QString& code, const QString& ossPath, qint64 startTime,
                               qint32 rowId) {
    m_duration = duration;
    qint32 id = 0;
    for (int i = 0; i < m_openRows.size(); ++i) {
        // Pairs are appended at the start of each meeting, so the first match is the oldest: two
        // meetings started in the same second, with rows 7 and 9, are saved as 7, then 9.
        if (rowId != 0 ? m_openRows[i].second == rowId : m_openRows[i].first == startTime) {
            // Taking the pair out means a second save of the same meeting finds no row.
            id = m_openRows.takeAt(i).second;
            break;
        }
    }
    RecordDataVO record;
    if (id == 0) {
        QLOG_ERROR_STAT("meeting record not saved: no stored row for the meeting started at"
                        << startTime);
    } else if (!QxDbClient::instance()->fetchById(record, id)) {
        QLOG_ERROR_STAT("meeting record not saved: fetch failed for row" << id);
    } else {
        record.duration = QString::number(duration);
        record.content = content;
        record.code = code;
        record.filePath = filePath;
        record.ossPath = ossPath;
        record.status = 2;
        if (!QxDbClient::instance()->updateById(record))
            QLOG_ERROR_STAT("meeting record not saved: update failed for row" << id);
    }
    // The recording files exist whatever the store did: the page still loads them.
    status = 3;
    m_ball->loadMeetingRecord(filePath, code, duration);
}

void MeetingHelper::endSave(qint32 rowId) {
    for (int i = 0; i < m_openRows.size(); ++i) {
        if (m_openRows[i].second == rowId) {
            m_openRows.removeAt(i);
            return;
        }
    }
}

void MeetingHelper::onShowBall(bool isShow) {
    // True in any other status leaves the ball as it is.
    if (isShow && (status == 0 || status == 1))
        m_ball->show();
    else if (!isShow)
        m_ball->hide();
}
