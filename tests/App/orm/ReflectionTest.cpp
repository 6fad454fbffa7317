/*
 * Tests the ORM's field descriptors and the Reflection registry, using SampleVO as the subject.
 * Each parameterised suite makes a fresh SampleVO, fetches a descriptor by name through fieldOf,
 * and runs one path against a table of cases: text conversion, JSON conversion, validation or
 * address detection. The tables fix each type's null marker, the zero value stored for unparsable
 * input, and the type codes. Lookup ignores case. For names it cannot find, LogCapture checks
 * which misses log a warning and which stay silent.
 */
#include "SampleData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

using testsupport::LogCapture;

namespace {

// The SampleVO is a temporary, but the pointer stays valid after it dies. reflection() returns one
// function-static registry that every SampleVO shares.
Meta_Field* fieldOf(const char* name) {
    return SampleVO().reflection()->field(name);
}

// One text conversion: the field, the input text, the value get() must return afterwards, and what
// isNull must then report.
struct StringCase {
    const char* field;
    const char* text;
    QVariant expected;
    bool null;
};

class SetFromStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(SetFromStringTest, StoresTheConvertedValue) {
    const StringCase& c = GetParam();
    SampleVO vo;
    Meta_Field* field = fieldOf(c.field);
    ASSERT_NE(field, nullptr);
    // The descriptor writes into vo. get and isNull then read back from the same object.
    field->setFromString(&vo, QString::fromUtf8(c.text));
    EXPECT_EQ(field->get(&vo), c.expected) << c.field << " <- '" << c.text << "'";
    EXPECT_EQ(field->isNull(&vo), c.null) << c.field << " <- '" << c.text << "'";
}

// Empty text stores the type's null marker (INT_MAX, LLONG_MAX, DBL_MAX, or a null QString) and
// reports null. Unparsable text stores zero and is not null. flag has no null form: empty text
// gives true, yes and TRUE give true, and 0 and false give false in any case. 4294967296 is 2^32,
// one past the 32-bit range, so big must hold it as a 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, SetFromStringTest,
    ::testing::Values(StringCase{"count", "", QVariant(INT_MAX), true},
                      StringCase{"count", "abc", QVariant(0), false},
                      StringCase{"count", "-17", QVariant(-17), false},
                      StringCase{"big", "", QVariant(qlonglong(LLONG_MAX)), true},
                      StringCase{"big", "4294967296", QVariant(qlonglong(4294967296LL)), false},
                      StringCase{"big", "abc", QVariant(qlonglong(0)), false},
                      StringCase{"ratio", "", QVariant(DBL_MAX), true},
                      StringCase{"ratio", "2.5", QVariant(2.5), false},
                      StringCase{"ratio", "abc", QVariant(0.0), false},
                      StringCase{"flag", "", QVariant(true), false},
                      StringCase{"flag", "yes", QVariant(true), false},
                      StringCase{"flag", "TRUE", QVariant(true), false},
                      StringCase{"flag", "0", QVariant(false), false},
                      StringCase{"flag", "false", QVariant(false), false},
                      StringCase{"flag", "FaLsE", QVariant(false), false},
                      StringCase{"name", "", QVariant(QString()), true},
                      StringCase{"name", "abc", QVariant(QStringLiteral("abc")), false}));

// One JSON conversion: the field, the JSON input and the value get() must return afterwards.
struct JsonCase {
    const char* field;
    QJsonValue json;
    QVariant expected;
};

class SetFromJsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(SetFromJsonTest, StoresTheConvertedValue) {
    const JsonCase& c = GetParam();
    SampleVO vo;
    Meta_Field* field = fieldOf(c.field);
    ASSERT_NE(field, nullptr);
    field->setFromJson(&vo, c.json);
    EXPECT_EQ(field->get(&vo), c.expected) << c.field;
}

// JSON numbers arrive as doubles. count takes 12.0 but stores 0 for 12.5 and for 2^32, which does
// not fit in int. big takes 2^32 but stores 0 for 1e20, which is beyond the qint64 limit of about
// 9.22e18. A JSON value of the wrong kind stores the type's zero or empty value instead of being
// converted: a string for a number, true for ratio, the number 1 for flag, or a number for name.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, SetFromJsonTest,
    ::testing::Values(JsonCase{"count", QJsonValue(12.0), QVariant(12)},
                      JsonCase{"count", QJsonValue(12.5), QVariant(0)},
                      JsonCase{"count", QJsonValue(4294967296.0), QVariant(0)},
                      JsonCase{"count", QJsonValue(QStringLiteral("12")), QVariant(0)},
                      JsonCase{"big", QJsonValue(12.0), QVariant(qlonglong(12))},
                      JsonCase{"big", QJsonValue(QStringLiteral("12")), QVariant(qlonglong(0))},
                      JsonCase{"big", QJsonValue(4294967296.0), QVariant(qlonglong(4294967296LL))},
                      JsonCase{"big", QJsonValue(1e20), QVariant(qlonglong(0))},
                      JsonCase{"ratio", QJsonValue(0.25), QVariant(0.25)},
                      JsonCase{"ratio", QJsonValue(true), QVariant(0.0)},
                      JsonCase{"flag", QJsonValue(true), QVariant(true)},
                      JsonCase{"flag", QJsonValue(1), QVariant(false)},
                      JsonCase{"name", QJsonValue(QStringLiteral("x")),
                               QVariant(QStringLiteral("x"))},
                      JsonCase{"name", QJsonValue(3), QVariant(QString())}));

// One validation: the field, the text, and whether validate must accept it.
struct ValidateCase {
    const char* field;
    const char* text;
    bool valid;
};

class ValidateTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateTest, AcceptsOnlyItsOwnForm) {
    const ValidateCase& c = GetParam();
    EXPECT_EQ(fieldOf(c.field)->validate(QString::fromUtf8(c.text)), c.valid)
        << c.field << " '" << c.text << "'";
}

// Integers take an optional minus sign but no plus sign and no empty text. Decimals need digits on
// both sides of the point. flag accepts 1 and false in any case but not yes, even though
// setFromString turns yes into true. Any name is valid, even an empty one. when accepts a date
// with or without a time, but not a dotted day-first date.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ValidateTest,
    ::testing::Values(ValidateCase{"count", "-12", true}, ValidateCase{"count", "12.5", false},
                      ValidateCase{"count", "", false}, ValidateCase{"count", "+3", false},
                      ValidateCase{"big", "4294967296", true},
                      ValidateCase{"ratio", "-12.50", true}, ValidateCase{"ratio", "12.", false},
                      ValidateCase{"ratio", ".5", false}, ValidateCase{"flag", "1", true},
                      ValidateCase{"flag", "FaLsE", true}, ValidateCase{"flag", "yes", false},
                      ValidateCase{"name", "", true},
                      ValidateCase{"when", "2024-01-31 08:00:00", true},
                      ValidateCase{"when", "2024-01-31", true},
                      ValidateCase{"when", "31.01.2024", false}));

// ratio has two null forms, the DBL_MAX marker and NaN. -DBL_MAX is an ordinary value, so the null
// test is not a test of magnitude.
TEST(DescriptorTest, DoubleIsNullAtItsMarkerAndForNaN) {
    SampleVO vo;
    Meta_Field* ratio = fieldOf("ratio");
    vo.ratio = DBL_MAX;
    EXPECT_TRUE(ratio->isNull(&vo));
    vo.ratio = std::nan("");
    EXPECT_TRUE(ratio->isNull(&vo));
    vo.ratio = -DBL_MAX;
    EXPECT_FALSE(ratio->isNull(&vo));
}

// Both integer widths share code 0, followed by double, bool, string and date-time string as 1 to
// 4. The second half shows that one shared descriptor writes only to the object it is given.
TEST(DescriptorTest, TypeCodesAndOneDescriptorServesEveryObject) {
    EXPECT_EQ(fieldOf("count")->typeCode(), 0);
    EXPECT_EQ(fieldOf("big")->typeCode(), 0);
    EXPECT_EQ(fieldOf("ratio")->typeCode(), 1);
    EXPECT_EQ(fieldOf("flag")->typeCode(), 2);
    EXPECT_EQ(fieldOf("name")->typeCode(), 3);
    EXPECT_EQ(fieldOf("when")->typeCode(), 4);

    SampleVO a;
    SampleVO b;
    fieldOf("name")->setFromString(&a, QStringLiteral("first"));
    fieldOf("name")->setFromString(&b, QStringLiteral("second"));
    EXPECT_EQ(a.name, QStringLiteral("first"));
    EXPECT_EQ(b.name, QStringLiteral("second"));
}

// The capture is touched first, so it exists before the first lookup can log.
TEST(ReflectionTest, LookupIgnoresCaseAndWarnsOnlyForRealUnknownNames) {
    LogCapture::instance();
    const Reflection* r = SampleVO().reflection();
    for (const char* name : {"ID", "id", "Id"})
        EXPECT_NE(r->field(name), nullptr) << name;

    // The log is cleared after the case-insensitive hits, so only the misses below are counted.
    LogCapture::instance().clear();
    // An empty name and the lower-case action both miss without writing any log line.
    EXPECT_EQ(r->field(QString()), nullptr);
    EXPECT_EQ(r->field(QStringLiteral("action")), nullptr);
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty());

    // Action and nosuch each log one warning. The second warning must name nosuch and begin with
    // "3 ".
    EXPECT_EQ(r->field(QStringLiteral("Action")), nullptr);
    EXPECT_EQ(r->field(QStringLiteral("nosuch")), nullptr);
    const QStringList warned =
        LogCapture::instance().matching(QStringLiteral("获取绑定字段时无法找到字段"));
    ASSERT_EQ(warned.size(), 2);
    EXPECT_TRUE(warned.at(1).contains(QStringLiteral("nosuch")));
    EXPECT_TRUE(warned.at(1).startsWith(QStringLiteral("3 ")));
}

// Names compare without case, so registering Name replaces name. One field remains, and lookup by
// name returns the later descriptor.
TEST(ReflectionTest, ReRegisteredNameReplacesTheEarlierDescriptor) {
    struct Two : BaseVO {
        QString lower;
        QString upper;
    };
    Reflection r(QStringLiteral("Two"));
    r.addField(new Meta_Field_QString(&Two::lower, QStringLiteral("name")));
    auto* later = new Meta_Field_QString(&Two::upper, QStringLiteral("Name"));
    r.addField(later);
    EXPECT_EQ(r.fields().size(), 1);
    EXPECT_EQ(r.field(QStringLiteral("name")), later);
    EXPECT_EQ(r.className(), QStringLiteral("Two"));
}

// One address check: the string and whether it must count as a dotted quad.
struct AddressCase {
    const char* text;
    bool address;
};

class IpAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IpAddressTest, RecognisesDottedQuads) {
    SampleVO vo;
    vo.name = QString::fromUtf8(GetParam().text);
    // name is registered in SampleVO as a Meta_Field_QString, so the downcast matches its real
    // type.
    auto* field = static_cast<Meta_Field_QString*>(fieldOf("name"));
    EXPECT_EQ(field->isIpAddress(&vo), GetParam().address) << "'" << GetParam().text << "'";
}

// Surrounding blanks are trimmed. Leading zeros pass only in a part that is all zeros, so 00 and
// 000 pass but 01 does not. Parts over 255, long digit runs, a count other than four, empty parts,
// inner blanks and empty or blank text are all refused.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, IpAddressTest,
    ::testing::Values(AddressCase{"  192.168.0.1  ", true}, AddressCase{"0.0.0.0", true},
                      AddressCase{"00.000.0.255", true}, AddressCase{"192.168.0.01", false},
                      AddressCase{"256.1.1.1", false}, AddressCase{"99999999999.1.1.1", false},
                      AddressCase{"1.2.3", false}, AddressCase{"1.2.3.4.5", false},
                      AddressCase{"1..2.3", false}, AddressCase{"1.2.3.", false},
                      AddressCase{".1.2.3", false}, AddressCase{"1.2. 3.4", false},
                      AddressCase{"", false}, AddressCase{"   ", false}));

TEST(IpAddressTest, HundredCharactersOrMoreAreNoAddress) {
    // A zero part may carry any number of zeros: the same address at 99 and at 100 characters.
    const QString tail = QStringLiteral(".0.0.0");
    // 93 zeros plus the six characters of tail make 99 characters, which is accepted. 94 zeros
    // make 100, which is refused.
    EXPECT_TRUE(Meta_Field_QString::isIpAddressText(QString(93, QLatin1Char('0')) + tail));
    EXPECT_FALSE(Meta_Field_QString::isIpAddressText(QString(94, QLatin1Char('0')) + tail));
}

} // namespace
