#pragma once

#include <QString>
#include <QVariant>

#include <array>

/// One recording the program has made (a meeting, a recording with recognition or a
/// voice-typing recording): a row of the local record store's table "t_record".
struct RecordDataVO {
    qint32 id = 0;
    /// Start of the recording in seconds since the epoch; the pages' "timestamp". Not unique.
    qint64 createTime = 0;
    /// Whole seconds as decimal text.
    QString duration;
    /// The transcript: a meeting's JSON array of lines, other recordings' plain text.
    QString content;
    /// The backend's id of the record; empty until the backend has saved it.
    QString code;
    QString filePath;
    QString title;
    QString attendees;
    QString summary;
    /// 0 active, 1 in the recycle bin.
    qint32 deleteFlag = 0;
    QString ossPath;
    /// 1 being recorded, 2 finished, -1 interrupted.
    qint32 status = 0;

    /// One column of the table: its name, SQL type and the member it maps.
    struct Column {
        const char* name;
        const char* sqlType;
        QVariant (*get)(const RecordDataVO& record);
        void (*set)(RecordDataVO& record, const QVariant& value);
    };
    static constexpr int kColumnCount = 12;
    /// The table's columns in mapping order, "id" first; every statement of the store is
    /// built from it.
    static const std::array<Column, kColumnCount>& columns();
    static const char* tableName() { return "t_record"; }

    bool operator==(const RecordDataVO& other) const;
    bool operator!=(const RecordDataVO& other) const { return !(*this == other); }
};
