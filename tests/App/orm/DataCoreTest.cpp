/*
 * Checks DataCore through SampleVO and SampleCore. It covers the state number through loading,
 * editing and a blocking state 5, and the JSON and value-map forms with their null markers and
 * percent encoding. It also covers setting fields by case-insensitive name, change listeners,
 * comparisons, and the static elfHash. LogCapture records log lines so that warnings can be
 * counted, and each test starts with a UTF-8 locale codec and an empty log.
 */
#include "SampleData.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <climits>

using testsupport::LogCapture;

namespace {

// Parses toJson's bytes back into an object so that tests can inspect keys. urlEncode switches on
// percent encoding of the fields that use it.
QJsonObject jsonOf(const DataCore& object, bool urlEncode) {
    return QJsonDocument::fromJson(object.toJson(urlEncode)).object();
}

class DataCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        LogCapture::instance().clear();
    }
};

// The states seen here are 0 when fresh, 1 after a load, 2 after a change and 5 when set by hand.
// The test messages call 5 destroyed.
TEST_F(DataCoreTest, StateFollowsTheLifeCycle) {
    SampleVO vo;
    EXPECT_EQ(vo.state(), 0);
    vo.fromJson(QJsonObject());
    EXPECT_EQ(vo.state(), 0) << "an empty object changes nothing";
    vo.fromJson(QJsonObject{{QStringLiteral("unrelated"), 1}});
    EXPECT_EQ(vo.state(), 1) << "any non-empty object counts as a load";

    // A new value moves the state from 1 to 2, and setModified(false) brings it back to 1.
    vo.setValue(QStringLiteral("name"), QStringLiteral("x"));
    EXPECT_EQ(vo.state(), 2);
    vo.setModified(false);
    EXPECT_EQ(vo.state(), 1);
    vo.setValue(QStringLiteral("name"), QStringLiteral("x"));
    EXPECT_EQ(vo.state(), 1) << "the same value is no change";
    vo.setModified(true);
    EXPECT_EQ(vo.state(), 2);

    // In state 5, setValue stores nothing: name stays "x" and count stays 0. fromJson still loads,
    // and it resets the state to 1.
    vo.setState(5);
    vo.setValue(QStringLiteral("name"), QStringLiteral("y"));
    vo.setValue(QStringLiteral("count"), QVariant(3));
    EXPECT_EQ(vo.name, QStringLiteral("x"));
    EXPECT_EQ(vo.count, 0);
    EXPECT_EQ(vo.state(), 5);
    vo.fromJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("z")}});
    EXPECT_EQ(vo.name, QStringLiteral("z"));
    EXPECT_EQ(vo.state(), 1);

    // The clone keeps the field values but starts at state 0.
    std::unique_ptr<DataCore> copy(vo.clone());
    EXPECT_EQ(copy->state(), 0);
    EXPECT_EQ(static_cast<SampleVO*>(copy.get())->name, QStringLiteral("z"));
}

TEST_F(DataCoreTest, JsonKeysAreCaseSensitiveButNamesAreNot) {
    SampleVO vo;
    // The JSON key "Id" differs in case from the field, so it is ignored. setValue("ID") and
    // value("iD") still reach id.
    vo.fromJson(QJsonObject{{QStringLiteral("Id"), 7}, {QStringLiteral("count"), 3}});
    EXPECT_EQ(vo.id, 0);
    EXPECT_EQ(vo.count, 3);
    vo.setValue(QStringLiteral("ID"), QVariant(qlonglong(7)));
    EXPECT_EQ(vo.id, 7);
    EXPECT_EQ(vo.value(QStringLiteral("iD")), QVariant(qlonglong(7)));
}

TEST_F(DataCoreTest, IdAndNullRulesOfJsonAndMap) {
    SampleVO vo;
    // INT_MAX and LLONG_MAX are the null markers of int and 64-bit fields. Such fields are left
    // out of both the JSON and the map.
    vo.count = INT_MAX; // null
    vo.big = LLONG_MAX; // null
    vo.ratio = 1.5;
    vo.name.clear();
    const QJsonObject json = jsonOf(vo, false);
    const QMap<QString, QVariant> map = vo.toMap();

    // id 0 is written to JSON but left out of toMap. Further down, 4294967296, beyond 32 bits, is
    // kept in the map.
    EXPECT_TRUE(json.contains(QStringLiteral("id"))) << "id 0 is a value in the JSON form";
    EXPECT_FALSE(map.contains(QStringLiteral("id"))) << "but no identity in the value map";
    for (const char* absent : {"count", "big"}) {
        EXPECT_FALSE(json.contains(absent)) << absent;
        EXPECT_FALSE(map.contains(absent)) << absent;
    }
    // An empty name is not null and appears as an empty string in both forms. An empty date-time
    // is left out, false is written, the "Base" tag is added, and the output has no spaces.
    EXPECT_EQ(json.value(QStringLiteral("name")), QJsonValue(QString()));
    EXPECT_EQ(map.value(QStringLiteral("name")), QVariant(QString()));
    EXPECT_FALSE(json.contains(QStringLiteral("when"))) << "an empty date-time text is null";
    EXPECT_EQ(json.value(QStringLiteral("flag")), QJsonValue(false));
    EXPECT_EQ(json.value(QStringLiteral("entityType")), QJsonValue(QStringLiteral("Base")));
    EXPECT_FALSE(vo.toJson(false).contains(' '));

    vo.id = 4294967296LL;
    EXPECT_EQ(vo.toMap().value(QStringLiteral("id")), QVariant(qlonglong(4294967296LL)))
        << "an id beyond the int range is still an identity";
}

TEST_F(DataCoreTest, PercentEncodedFieldsRoundTrip) {
    SampleVO vo;
    // With urlEncode, each UTF-8 byte of the Chinese characters, the space and & becomes %XX,
    // while -._~ stay as they are. The int position becomes the string "42".
    vo.label = QStringLiteral("你好 a&b-._~");
    vo.position = 42;
    const QJsonObject encoded = jsonOf(vo, true);
    EXPECT_EQ(encoded.value(QStringLiteral("label")).toString(),
              QStringLiteral("%E4%BD%A0%E5%A5%BD%20a%26b-._~"));
    EXPECT_EQ(encoded.value(QStringLiteral("position")), QJsonValue(QStringLiteral("42")));
    EXPECT_EQ(jsonOf(vo, false).value(QStringLiteral("label")).toString(), vo.label);

    SampleVO back;
    // Loading the encoded bytes decodes both fields back to their values.
    back.fromJson(vo.toJson(true));
    EXPECT_EQ(back.label, vo.label);
    EXPECT_EQ(back.position, 42);

    // A percent-encoded field expects a string: a number reads as the empty text, i.e. null.
    SampleVO fromNumber;
    fromNumber.fromJson(QByteArray(R"({"position":42})"));
    // INT_MAX is the null marker.
    EXPECT_EQ(fromNumber.position, INT_MAX);
}

TEST_F(DataCoreTest, FromBytesTakesTheFirstObjectOfAnArray) {
    SampleVO vo;
    // Only the first array element is read, so the second element's name is not taken.
    vo.fromJson(QByteArray(R"([{"count":1},{"count":2,"name":"second"}])"));
    EXPECT_EQ(vo.count, 1);
    EXPECT_TRUE(vo.name.isEmpty());

    SampleVO untouched;
    // An empty array, an array holding a number, a bare number and invalid text each load nothing
    // and leave the state at 0.
    for (const char* bytes : {"[]", "[5]", "7", "not json"})
        untouched.fromJson(QByteArray(bytes));
    EXPECT_EQ(untouched.state(), 0);
}

TEST_F(DataCoreTest, SetValuesReportsUnknownNames) {
    SampleVO vo;
    // "COUNT" still sets count, because names ignore case.
    const QMap<QString, QVariant> known{{QStringLiteral("COUNT"), 4},
                                        {QStringLiteral("name"), "n"}};
    EXPECT_EQ(vo.setValues(known), QString());
    EXPECT_EQ(vo.count, 4);
    EXPECT_EQ(vo.name, QStringLiteral("n"));

    LogCapture::instance().clear();
    // Unknown names don't stop the known ones. The result joins one message per unknown name with
    // " , " in QMap key order, ghost before zombie, and each message is logged once.
    const QString result = vo.setValues({{QStringLiteral("ghost"), 1},
                                         {QStringLiteral("count"), 5},
                                         {QStringLiteral("zombie"), 2}});
    EXPECT_EQ(result, QStringLiteral("Field does not exist: ghost , Field does not exist: zombie"));
    EXPECT_EQ(vo.count, 5);
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("Field does not exist"))
                  .filter(QRegExp(QStringLiteral("^4 ")))
                  .size(),
              2);
}

TEST_F(DataCoreTest, ListenersHearStoredChangesOnly) {
    SampleVO vo;
    QStringList heard;
    // The listener records the name as given to setValue, with the old and new values as strings.
    // For count, 0 to 9 gives "count:0>9".
    vo.addListener([&](const QString& name, const QVariant& oldValue, const QVariant& newValue) {
        heard << name + QLatin1Char(':') + oldValue.toString() + QLatin1Char('>') +
                     newValue.toString();
        if (heard.size() == 1) // added during a notification: first called on the next change
            vo.addListener([&](const QString&, const QVariant&, const QVariant&) {
                heard << QStringLiteral("late");
            });
    });

    // The name is reported as passed, "Name", with an empty old value.
    vo.setValue(QStringLiteral("Name"), QStringLiteral("a"));
    EXPECT_EQ(heard, QStringList{QStringLiteral("Name:>a")});
    vo.setValue(QStringLiteral("name"), QStringLiteral("a"));
    vo.setValue(QStringLiteral("nosuch"), QStringLiteral("a"));
    EXPECT_EQ(heard.size(), 1) << "no change, unknown name: silent";

    // The change reaches the first listener and then the one added during its first call, in the
    // order they were added.
    vo.setValue(QStringLiteral("count"), QVariant(9));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("Name:>a"), QStringLiteral("count:0>9"),
                                  QStringLiteral("late")}));

    heard.clear();
    // State 5 blocks the store and the notification.
    vo.setState(5);
    vo.setValue(QStringLiteral("name"), QStringLiteral("b"));
    EXPECT_TRUE(heard.isEmpty()) << "a destroyed object stores nothing and tells nobody";
    EXPECT_EQ(vo.name, QStringLiteral("a"));

    // A change on the copy reaches none of vo's listeners.
    SampleVO copy(vo);
    copy.setValue(QStringLiteral("count"), QVariant(1));
    EXPECT_TRUE(heard.isEmpty()) << "copies start without listeners";
}

TEST_F(DataCoreTest, ComparisonsByNameAndField) {
    SampleVO a;
    SampleVO b;
    SampleCore other;
    // equals compares the name and the class tag, and two empty names are equal.
    EXPECT_TRUE(a.equals(&b)) << "both without a name";
    a.name = QStringLiteral("n");
    EXPECT_FALSE(a.equals(&b));
    b.name = QStringLiteral("n");
    EXPECT_TRUE(a.equals(&b));
    other.name = QStringLiteral("n");
    EXPECT_FALSE(a.equals(&other)) << "class tags differ";

    a.count = INT_MAX;
    b.count = INT_MAX;
    // fieldEquals treats two nulls as equal and compares values otherwise.
    EXPECT_TRUE(a.fieldEquals(QStringLiteral("count"), &b)) << "both null";
    b.count = 1;
    EXPECT_FALSE(a.fieldEquals(QStringLiteral("count"), &b));
    a.count = 1;
    EXPECT_TRUE(a.fieldEquals(QStringLiteral("count"), &b));

    // validate accepts a text for a known field and returns false for an unknown one.
    EXPECT_TRUE(a.validate(QStringLiteral("count"), QStringLiteral("12")));
    EXPECT_FALSE(a.validate(QStringLiteral("nosuch"), QStringLiteral("12")));
    EXPECT_FALSE(a.hasField(QStringLiteral("nosuch")));
}

TEST(ElfHashTest, KnownTexts) {
    struct Case {
        const char* text;
        int hash;
    };
    // The values fit shifting by 4 and adding each byte: "a" gives 97, and "ab" gives 97 * 16 + 98
    // = 1650. "\xe4" adds -28, and the result 268435220 stays below 2^28.
    const Case cases[] = {{"", 0},
                          {"a", 97},
                          {"ab", 1650},
                          {"hello world", 18131988},
                          {"\xe4", 268435220}, // taken as a negative signed char
                          {"\xe4\xbd\xa0\xe5\xa5\xbd", 459005}};
    for (const Case& c : cases)
        EXPECT_EQ(DataCore::elfHash(c.text), c.hash) << c.text;
}

} // namespace
