#pragma once

#include "orm/data/BaseVO.h"

#include <QJsonObject>
#include <QList>
#include <QString>

/// One recording as the recording workflow fills it and the record upload sends it.
class AudioRecordVO : public BaseVO {
public:
    AudioRecordVO() = default;
    /// Copies every member; the copy starts new, without listeners.
    AudioRecordVO(const AudioRecordVO& other);
    explicit AudioRecordVO(const QJsonObject& object);
    /// Assigns every member, the state word and the listeners included.
    AudioRecordVO& operator=(const AudioRecordVO& other);
    ~AudioRecordVO() override = default;

    DataCore* clone() const override;
    const Reflection* reflection() const override;

    /// Fills createTimeStr (local time) and durationStr ("1小时2分5秒") of every record.
    static void formatDisplayFields(QList<AudioRecordVO>& records);

    /// The server's record id as text. It hides the numeric BaseVO id, which stays 0 and is
    /// never reflected; null until set.
    QString id;
    qint64 userid = 0;
    QString filename;
    QString filepath;
    QString location;
    QString channalname;
    QString content;
    /// The kind of device the recording was made with, as the user reads it.
    QString productname;
    QString status;
    QString translatedText;
    /// "yyyy-MM-dd hh:mm:ss"
    QString recordTime;
    /// Whole seconds as decimal text.
    QString duration;
    /// Milliseconds since 1970-01-01 UTC.
    qint64 createTime = 0;
    QString attr1;
    QString attr2;
    QString ossPath;
    QString recordTitle;
    QString bucket;
    QString title;
    QString attendees;
    QString createTimeStr;
    QString durationStr;

private:
    void copyMembers(const AudioRecordVO& other);
};
