/*
 * Implements copying, JSON construction, reflection and display formatting of a recording record.
 * The copy constructor and assignment both go through copyMembers and differ only in how the
 * BaseVO part is taken: the constructor copies the base, while assignment calls
 * takeStateAndListeners. reflection() registers the serialized fields once for all instances.
 * formatDisplayFields derives the two display strings from createTime and duration.
 */
#include "logic/client/AudioRecordVO.h"

#include "TUI.h"
#include "orm/Meta_Field_DateTimeString.h"
#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_qint64.h"
#include "orm/Reflection.h"

#include <QDateTime>

AudioRecordVO::AudioRecordVO(const AudioRecordVO& other) : BaseVO(other) {
    copyMembers(other);
}

// The members start at their defaults and are then filled from the object through fromJson.
AudioRecordVO::AudioRecordVO(const QJsonObject& object) {
    fromJson(object);
}

AudioRecordVO& AudioRecordVO::operator=(const AudioRecordVO& other) {
    // Self-assignment returns early, so takeStateAndListeners is never handed its own object.
    if (this == &other)
        return *this;
    takeStateAndListeners(other);
    copyMembers(other);
    return *this;
}

void AudioRecordVO::copyMembers(const AudioRecordVO& other) {
    // The numeric base id is copied explicitly next to the text id that hides it, so a copy
    // matches its source in both.
    BaseVO::id = other.BaseVO::id;
    id = other.id;
    userid = other.userid;
    filename = other.filename;
    filepath = other.filepath;
    location = other.location;
    channalname = other.channalname;
    content = other.content;
    productname = other.productname;
    status = other.status;
    translatedText = other.translatedText;
    recordTime = other.recordTime;
    duration = other.duration;
    createTime = other.createTime;
    attr1 = other.attr1;
    attr2 = other.attr2;
    ossPath = other.ossPath;
    recordTitle = other.recordTitle;
    bucket = other.bucket;
    title = other.title;
    attendees = other.attendees;
    createTimeStr = other.createTimeStr;
    durationStr = other.durationStr;
}

DataCore* AudioRecordVO::clone() const {
    return new AudioRecordVO(*this);
}

const Reflection* AudioRecordVO::reflection() const {
    // The lambda runs only on the first call, under C++ static-initialization rules. Later calls
    // return the same Reflection with its fields already added, so no field is registered twice.
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("AudioRecordVO"));
        using T = AudioRecordVO;
        // This helper serves the many QString members: it wraps each member pointer in a
        // Meta_Field_QString under the given name.
        const auto text = [](QString T::*member, const char* name) {
            r.addField(new Meta_Field_QString(member, QLatin1String(name)));
        };
        text(&T::id, "id");
        // userid and createTime are registered as qint64 fields and recordTime as a date-time
        // string field; every other registered member is plain text. The numeric BaseVO::id is not
        // among them.
        r.addField(new Meta_Field_qint64(&T::userid, QStringLiteral("userid")));
        text(&T::filepath, "filepath");
        text(&T::filename, "filename");
        text(&T::location, "location");
        text(&T::channalname, "channalname");
        text(&T::content, "content");
        text(&T::productname, "productname");
        text(&T::status, "status");
        text(&T::translatedText, "translatedText");
        r.addField(new Meta_Field_DateTimeString(&T::recordTime, QStringLiteral("recordTime")));
        text(&T::duration, "duration");
        r.addField(new Meta_Field_qint64(&T::createTime, QStringLiteral("createTime")));
        text(&T::attr1, "attr1");
        text(&T::attr2, "attr2");
        text(&T::ossPath, "ossPath");
        text(&T::recordTitle, "recordTitle");
        text(&T::bucket, "bucket");
        text(&T::title, "title");
        text(&T::attendees, "attendees");
        text(&T::createTimeStr, "createTimeStr");
        text(&T::durationStr, "durationStr");
        return &r;
    }();
    return reflection;
}

void AudioRecordVO::formatDisplayFields(QList<AudioRecordVO>& records) {
    for (AudioRecordVO& record : records) {
        // createTime is read as UTC milliseconds and shown in local time, so a record whose
        // createTime is 0 shows the epoch in local time.
        record.createTimeStr = QDateTime::fromMSecsSinceEpoch(record.createTime, Qt::UTC)
                                   .toLocalTime()
                                   .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // durationStr is cleared first, so a record whose duration is missing, non-numeric or not
        // positive ends with an empty string rather than a stale one.
        record.durationStr.clear();
        bool ok = false;
        const qint64 seconds = record.duration.toLongLong(&ok, 10);
        if (!ok || seconds <= 0)
            continue;
        // Example: duration "3725" gives hours 1, minutes 2 and seconds 5, and the three parts are
        // appended in that order. "60" gives only the minutes part, because zero parts are
        // skipped.
        const qint64 hours = seconds / 3600;
        const qint64 minutes = (seconds % 3600) / 60;
        if (hours > 0)
            record.durationStr += TUI::tr("%1小时").arg(hours);
        if (minutes > 0)
            record.durationStr += TUI::tr("%1分").arg(minutes);
        if (seconds % 60 > 0)
            record.durationStr += TUI::tr("%1秒").arg(seconds % 60);
    }
}
