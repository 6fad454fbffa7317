#pragma once

#include "RestfulResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

/// The record pages' queries: the paged record list with search and recycle bin, edit, delete,
/// restore, purge and re-upload of a record, the meeting's start, stop and summary state, and
/// the list of microphones. One global instance registers them before main().
class Handle_Record {
public:
    using Params = QMap<QString, QVariant>;

    Handle_Record();

    RestfulResult getRecordList(const Params* params);
    RestfulResult retryUploadRecord(const Params* params);
    RestfulResult purgeRecord(const Params* params);
    RestfulResult updateRecord(const Params* params);
    RestfulResult deleteRecord(const Params* params);
    RestfulResult recoveryRecord(const Params* params);
    RestfulResult changeMeetingStatus(const Params* params);
    RestfulResult getMicDevices(const Params* params);

    /// One page of list items, newest first, and the number of matching rows; false when the
    /// record store failed to give them.
    static bool fillRecordList(QJsonArray& array, qint64& total, int pageSize, int pageNo,
                               int deleteFlag, const QString& keyword);
    /// Posts the record body to the backend and waits for its id; empty on any failure.
    static QString saveRecordToServer(const QJsonObject& body);

    /// The flags as the log shows them: base 2, ten places, padded with blanks.
    static QString flagsText(int flags);

    /// Seam: how long saveRecordToServer waits before it aborts (5000 ms).
    static void setSaveTimeoutMs(int milliseconds);
    static int saveTimeoutMs();

private:
    RestfulResult setDeleteFlag(const QString& request, const Params* params, int flag);
};
