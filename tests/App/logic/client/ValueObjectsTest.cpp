/*
 * Checks the client value objects UserVO and AudioRecordVO through their JSON and map forms, their
 * reflection registry and the date-time field type. Each test builds objects from small JSON
 * literals with the object helper, then compares toJson output, toMap contents, state() and
 * listener counts. The copy, assignment and clone tests pin one split: a copy or a clone starts
 * New with no listeners, while assignment carries the state and the listeners over.
 * formatDisplayFields is checked as a pass over a whole list that rewrites durationStr and
 * createTimeStr on each record in place.
 */
#include "logic/client/AudioRecordVO.h"
#include "logic/client/UserVO.h"
#include "orm/Meta_Field.h"
#include "orm/Meta_Field_DateTimeString.h"
#include "orm/Reflection.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Malformed text or a non-object top level gives an empty QJsonObject, so a typo in a case literal
// would silently read like the "{}" case.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Expected output lists keys in sorted order with no whitespace, the compact form of a
// QJsonObject, and entityType is written as Base even when the input carried another value.
TEST(UserVOTest, ReadsRegisteredKeysAndWritesTheSortedCompactForm) {
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"all fields, foreign entityType ignored",
         R"({"id": 7, "name": "n", "phone": "p", "address": "a", "entityType": "x"})",
         R"({"address":"a","entityType":"Base","id":7,"name":"n","phone":"p"})"},
        {"empty object keeps the defaults", "{}",
         R"({"address":"","entityType":"Base","id":0,"name":"","phone":""})"},
        {"a text field of another JSON type reads as empty", R"({"id": 3, "name": 12})",
         R"({"address":"","entityType":"Base","id":3,"name":"","phone":""})"},
    };
    for (const auto& c : cases) {
        // Tags any failure in the loop with the case name, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.name);
        const UserVO user(object(c.in));
        EXPECT_EQ(user.toJson(), QByteArray(c.out));
        // The getter is checked apart from the JSON, so a foreign "x" that leaked into the object
        // would still fail here.
        EXPECT_EQ(user.entityType(), QStringLiteral("Base"));
    }
}

TEST(UserVOTest, CopyStartsFreshWhileAssignmentAndCloneCarryTheValues) {
    UserVO source(object(R"({"id": 7, "name": "n"})"));
    int heard = 0;
    // The lambda counts every change it hears; heard is shared by the whole test, so each later
    // expectation is cumulative.
    source.addListener([&](const QString&, const QVariant&, const QVariant&) { ++heard; });
    source.setValue(QStringLiteral("phone"), QStringLiteral("p"));
    ASSERT_EQ(heard, 1);
    ASSERT_EQ(source.state(), DataCore::Modified);

    // Copy construction keeps the field values but resets state to New and drops the listeners, so
    // the change made on the copy leaves heard at 1.
    UserVO copy(source);
    EXPECT_EQ(copy.id, 7);
    EXPECT_EQ(copy.phone, QStringLiteral("p"));
    EXPECT_EQ(copy.state(), DataCore::New);
    copy.setValue(QStringLiteral("name"), QStringLiteral("other"));
    EXPECT_EQ(heard, 1) << "a copy has no listeners";

    UserVO assigned;
    // Assignment copies the Modified state and the listener list, so the change made on assigned
    // reaches the lambda registered on source and heard becomes 2.
    assigned = source;
    EXPECT_EQ(assigned.state(), DataCore::Modified);
    assigned.setValue(QStringLiteral("name"), QStringLiteral("third"));
    EXPECT_EQ(heard, 2) << "assignment takes the listeners over";

    // clone() hands back an owning DataCore pointer; the dynamic_cast proves it is a real UserVO,
    // and, like a copy, it starts as New.
    std::unique_ptr<DataCore> clone(source.clone());
    auto* user = dynamic_cast<UserVO*>(clone.get());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->toJson(), source.toJson());
    EXPECT_EQ(user->state(), DataCore::New);
}

// AudioRecordVO declares its own QString id that hides BaseVO::id. The numeric base id stays 0 in
// every case here, so JSON "id" only ever lands in the text field.
TEST(AudioRecordVOTest, TextIdHidesTheNumericIdAndOnlyTakesStrings) {
    const AudioRecordVO fresh;
    // A default QString is null, which differs from the empty string that a numeric JSON id
    // produces below.
    EXPECT_TRUE(fresh.id.isNull());
    EXPECT_EQ(fresh.BaseVO::id, 0);

    const AudioRecordVO numeric(object(R"({"id": 12, "userid": 3})"));
    // A numeric "id" is not converted to text: the field reads empty rather than "12", and the
    // base id is not set either.
    EXPECT_TRUE(numeric.id.isEmpty());
    EXPECT_EQ(numeric.userid, 3);
    EXPECT_EQ(numeric.BaseVO::id, 0);

    const AudioRecordVO text(object(R"({"id": "12", "channalname": "c"})"));
    EXPECT_EQ(text.id, QStringLiteral("12"));
    EXPECT_EQ(text.channalname, QStringLiteral("c"));
    // The round trip through JSON checks types: id must come back as a JSON string, and
    // recordTime, never set, is left out entirely.
    const QJsonObject out = QJsonDocument::fromJson(text.toJson()).object();
    EXPECT_EQ(out.value(QStringLiteral("id")), QJsonValue(QStringLiteral("12")));
    EXPECT_FALSE(out.contains(QStringLiteral("recordTime"))) << "an empty date is null";
}

// Of the 22 registered fields, 19 are text, userid and createTime are 64-bit integers, and
// recordTime is dropped while empty, so the map holds 19 + 2 = 21 entries.
TEST(AudioRecordVOTest, ValueMapOfADefaultRecord) {
    const QMap<QString, QVariant> map = AudioRecordVO().toMap();
    const QStringList texts = {
        "id",      "filepath",    "filename",      "location",       "channalname",
        "content", "productname", "status",        "translatedText", "duration",
        "attr1",   "attr2",       "ossPath",       "recordTitle",    "bucket",
        "title",   "attendees",   "createTimeStr", "durationStr"};
    // Guards the list itself, so that an edit to it cannot quietly change what the loop covers.
    ASSERT_EQ(texts.size(), 19);
    EXPECT_EQ(map.size(), 21);
    for (const QString& name : texts) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(map.contains(name));
        EXPECT_EQ(map.value(name).type(), QVariant::String);
        EXPECT_TRUE(map.value(name).toString().isEmpty());
    }
    EXPECT_EQ(map.value(QStringLiteral("userid")), QVariant(qint64(0)));
    EXPECT_EQ(map.value(QStringLiteral("createTime")), QVariant(qint64(0)));
    EXPECT_FALSE(map.contains(QStringLiteral("recordTime")));

    // Once recordTime holds text, toMap includes it unchanged as a plain string.
    AudioRecordVO timed;
    timed.recordTime = QStringLiteral("2024-01-31 08:05:09");
    EXPECT_EQ(timed.toMap().value(QStringLiteral("recordTime")),
              QVariant(QStringLiteral("2024-01-31 08:05:09")));
}

TEST(AudioRecordVOTest, FieldTypesAsRegistered) {
    // typeCode values are compared as raw numbers from the registry. reflection() returns the same
    // pointer for two separate instances, so there is one registry per class rather than one per
    // object.
    const Reflection* reflection = AudioRecordVO().reflection();
    EXPECT_EQ(reflection->className(), QStringLiteral("AudioRecordVO"));
    EXPECT_EQ(reflection->fields().size(), 22);
    EXPECT_EQ(reflection->field(QStringLiteral("recordTime"))->typeCode(), 4);
    EXPECT_EQ(reflection->field(QStringLiteral("userid"))->typeCode(), 0);
    EXPECT_EQ(reflection->field(QStringLiteral("createTime"))->typeCode(), 0);
    EXPECT_EQ(reflection->field(QStringLiteral("id"))->typeCode(), 3);
    EXPECT_EQ(reflection, AudioRecordVO().reflection()) << "one registry per class";
    EXPECT_EQ(UserVO().reflection()->className(), QStringLiteral("UserVO"));
}

TEST(AudioRecordVOTest, AssignmentCarriesStateAndListenersCopyAndCloneDoNot) {
    AudioRecordVO source(object(R"({"id": "r1", "content": "c", "createTime": 5})"));
    // The hidden base id is set directly, since JSON never fills it, to check that assignment and
    // copying carry it as well.
    source.BaseVO::id = 9;
    int heard = 0;
    source.addListener([&](const QString&, const QVariant&, const QVariant&) { ++heard; });
    source.setValue(QStringLiteral("title"), QStringLiteral("t"));
    ASSERT_EQ(heard, 1);

    AudioRecordVO assigned;
    assigned = source;
    EXPECT_EQ(assigned.toJson(), source.toJson());
    EXPECT_EQ(assigned.BaseVO::id, 9);
    EXPECT_EQ(assigned.state(), DataCore::Modified);
    assigned.setValue(QStringLiteral("title"), QStringLiteral("u"));
    EXPECT_EQ(heard, 2);

    AudioRecordVO copy(source);
    EXPECT_EQ(copy.toJson(), source.toJson());
    EXPECT_EQ(copy.BaseVO::id, 9);
    EXPECT_EQ(copy.state(), DataCore::New);
    copy.setValue(QStringLiteral("title"), QStringLiteral("v"));
    // Still 2: the change made on the copy reaches no listener.
    EXPECT_EQ(heard, 2);

    std::unique_ptr<DataCore> clone(source.clone());
    EXPECT_EQ(clone->toJson(), source.toJson());
    EXPECT_EQ(clone->state(), DataCore::New);
}

// Durations are whole seconds as text. 3725 splits into 1 hour (3600), 2 minutes (120) and 5
// seconds, and zero parts are dropped, so 3600 shows hours only. Zero, empty, non-numeric and
// negative text all give an empty string that replaces the stale value.
TEST(AudioRecordVOTest, DisplayFieldsFromDurationAndCreationTime) {
    const struct {
        const char* duration;
        const char* shown;
    } cases[] = {
        {"3725", "1小时2分5秒"},
        {"3600", "1小时"},
        {"59", "59秒"},
        {"61", "1分1秒"},
        {"0", ""},
        {"", ""},
        {"x", ""},
        {"-5", ""},
    };
    // The records go into a list because formatDisplayFields updates the list in place. Every
    // record gets the same createTime, in milliseconds since the epoch.
    QList<AudioRecordVO> records;
    for (const auto& c : cases) {
        AudioRecordVO record;
        record.duration = QString::fromUtf8(c.duration);
        record.durationStr = QStringLiteral("stale");
        record.createTime = 1706688309000;
        records.append(record);
    }
    AudioRecordVO::formatDisplayFields(records);
    // The expected text is built from UTC milliseconds converted to local time, so the comparison
    // holds whatever zone the machine is in.
    const QString created = QDateTime::fromMSecsSinceEpoch(1706688309000, Qt::UTC)
                                .toLocalTime()
                                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (int i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].duration);
        EXPECT_EQ(records[i].durationStr, QString::fromUtf8(cases[i].shown));
        EXPECT_EQ(records[i].createTimeStr, created);
    }
    // An empty list is accepted and left empty.
    QList<AudioRecordVO> none;
    AudioRecordVO::formatDisplayFields(none);
    EXPECT_TRUE(none.isEmpty());
}

// recordTime's descriptor must be a Meta_Field_DateTimeString. Its validate accepts a date with or
// without a time, in dash-separated year-month-day order, and rejects values that have the right
// shape but are impossible, such as February 30 or hour 25.
TEST(MetaFieldDateTimeStringTest, AcceptsDateTimeOrDateOnly) {
    const Meta_Field* field = AudioRecordVO().reflection()->field(QStringLiteral("recordTime"));
    ASSERT_NE(dynamic_cast<const Meta_Field_DateTimeString*>(field), nullptr);
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"2024-01-31 08:05:09", true},  {"2024-01-31", true}, {"2024/01/31", false},
        {"31-01-2024", false},          {"", false},          {"2024-02-30", false},
        {"2024-01-31 25:00:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(field->validate(QString::fromUtf8(c.text)), c.valid);
    }
}

} // namespace
