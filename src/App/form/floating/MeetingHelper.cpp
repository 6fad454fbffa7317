#include "form/floating/MeetingHelper.h"

#include "QsLog.h"
#include "logic/client/QxDbClient.h"

MeetingHelper::MeetingHelper(QObject* parent) : QObject(parent) {}

MeetingHelper::~MeetingHelper() = default;

void MeetingHelper::startMeeting(qint64 timestamp, const QString& title) {
    m_startTimestamp = timestamp;
    RecordDataVO record;
    record.createTime = timestamp;
    record.title = title;
    record.deleteFlag = 0;
    record.status = 1;
    QxDbClient::instance()->insert(record);
    status = 0;
    QLOG_DEBUG() << "FloatBall::startMeeting: not built yet" << timestamp;
}

void MeetingHelper::onMeetingText(const QString&) {
    status = 1;
    QLOG_TRACE() << "FloatBall::onMeetingText: not built yet";
}

void MeetingHelper::stopMeeting() {
    status = 2;
    QLOG_DEBUG() << "FloatBall::stopMeeting: not built yet";
}

void MeetingHelper::saveRecord(const QString& filePath, const QString& content, int duration,
                               const QString& code, const QString& ossPath, qint64 startTime) {
    m_duration = duration;
    RecordDataVO record;
    QxDbClient::instance()->fetchByCreateTime(record, startTime);
    record.duration = QString::number(duration);
    record.content = content;
    record.code = code;
    record.filePath = filePath;
    record.ossPath = ossPath;
    record.status = 2;
    // A start time without a row leaves id 0: nothing is written.
    QxDbClient::instance()->updateById(record);
    status = 3;
    QLOG_DEBUG() << "FloatBall::loadMeetingRecord: not built yet" << filePath;
}

void MeetingHelper::onShowBall(bool isShow) {
    if (isShow && (status == 0 || status == 1))
        QLOG_DEBUG() << "FloatBall show: not built yet";
    else if (!isShow)
        QLOG_DEBUG() << "FloatBall hide: not built yet";
}
