#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QString>

/// The meeting status of one meeting function and its record in the local store: the row is
/// made at the start and completed when the recording is saved. The float ball it also drives
/// is not built yet; those calls are logged.
class MeetingHelper : public QObject, public ContextContainer {
    Q_OBJECT
public:
    /// -1 idle, 0 started, 1 text received, 2 stopped, 3 saved (or summary being made),
    /// 4 summary finished; the record query writes 3 and 4 directly.
    int status = -1;

    explicit MeetingHelper(QObject* parent = nullptr);
    ~MeetingHelper() override;

    /// Inserts the meeting's row (status 1) and sets the status to 0.
    void startMeeting(qint64 timestamp, const QString& title);
    void onMeetingText(const QString& text);
    void stopMeeting();
    /// Completes the row of the meeting that started at `startTime` (status 2) and sets the
    /// status to 3. The start time names the meeting: a newer one may have begun meanwhile.
    void saveRecord(const QString& filePath, const QString& content, int duration,
                    const QString& code, const QString& ossPath, qint64 startTime);

    qint64 startTimestamp() const { return m_startTimestamp; }
    int duration() const { return m_duration; }

public slots:
    void onShowBall(bool isShow);

private:
    qint64 m_startTimestamp = 0;
    int m_duration = 0;
};
