#pragma once

#include "device/ContextContainer.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class FloatBall;

/// The state of one meeting function's meetings: the row of each meeting in the local record
/// store (made at the start, completed at the save) and the float ball that stands in for the
/// minimised main window and passes each change on to the meeting page.
class MeetingHelper : public QObject, public ContextContainer {
    Q_OBJECT
public:
    /// -1 idle, 0 started, 1 text received, 2 stopped, 3 saved (or summary being made),
    /// 4 summary finished; the record query writes 3 and 4 directly.
    int status = -1;

    explicit MeetingHelper(QObject* parent = nullptr);
    ~MeetingHelper() override;

    /// Inserts the meeting's row (status 1), sets the status to 0 and starts the ball.
    void startMeeting(qint64 timestamp, const QString& title);
    void onMeetingText(const QString& text);
    void stopMeeting();
    /// Completes the row of the meeting that started at `startTime` (status 2), sets the status
    /// to 3 and hands the record to the page. `rowId`, when given, names the row; else the start
    /// time names the meeting: a newer one may have begun meanwhile; of meetings started in the
    /// same second the oldest unsaved is meant.
    void saveRecord(const QString& filePath, const QString& content, int duration,
                    const QString& code, const QString& ossPath, qint64 startTime,
                    qint32 rowId = 0);

    /// The save of the meeting with that row has ended, saved or not: its row is no longer
    /// waited for (nothing when `saveRecord` took it already).
    void endSave(qint32 rowId);

    qint64 startTimestamp() const { return m_startTimestamp; }
    /// The row of the last meeting started; 0 when it could not be stored.
    qint32 currentRow() const { return m_currentRow; }
    /// Meetings whose row waits for its save.
    int openRowCount() const { return m_openRows.size(); }
    int duration() const { return m_duration; }
    FloatBall* floatBall() const { return m_ball.get(); }

public slots:
    /// Shows the ball while a meeting starts or runs (status 0 or 1); hides it on false.
    void onShowBall(bool isShow);

private:
    qint64 m_startTimestamp = 0;
    int m_duration = 0;
    qint32 m_currentRow = 0;
    std::unique_ptr<FloatBall> m_ball;
    /// (start time, row id) of each meeting whose row is not completed yet.
    QList<QPair<qint64, qint32>> m_openRows;
};
