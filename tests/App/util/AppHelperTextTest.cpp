/*
 * Each test feeds a table of inputs through one or two of AppHelper's static text helpers and
 * compares the results, printing or tracing the input on failure. The table and list helpers are
 * also round-tripped through files in a temporary folder.
 */
#include "util/AppHelper.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

// One input and whether the check should accept it.
struct TextCheck {
    QString text;
    bool expected;
};

// The pointer form requires each check to be a static member taking a const QString& and returning
// bool.
void expectChecks(bool (*check)(const QString&), std::initializer_list<TextCheck> cases) {
    for (const TextCheck& c : cases)
        EXPECT_EQ(check(c.text), c.expected) << qPrintable(c.text);
}

TEST(AppHelperTextTest, NumberPatternsMatchTheWholeText) {
    // isInteger wants an optional leading minus and at least one digit, nothing else; a plus sign,
    // a lone minus or empty text fail.
    expectChecks(&AppHelper::isInteger, {{"-12", true},
                                         {"0", true},
                                         {"12.5", false},
                                         {"", false},
                                         {"+3", false},
                                         {"1a", false},
                                         {"-", false}});
    // isNumber adds an optional fraction, but digits are needed on both sides of the dot, so "12."
    // and ".5" fail.
    expectChecks(&AppHelper::isNumber, {{"-12.50", true},
                                        {"7", true},
                                        {"12.", false},
                                        {".5", false},
                                        {"1.2.3", false},
                                        {"", false}});
}

TEST(AppHelperTextTest, PagingKeyIsASubstringOfThePagingNames) {
    // The text passes when it occurs inside the paging names, so empty text always passes while
    // longer keys such as "pageNo" fail.
    expectChecks(
        &AppHelper::isPagingKey,
        {{"page", true}, {"", true}, {"paged", true}, {"pageNo", false}, {"PageIndex", false}});
}

TEST(AppHelperTextTest, ContactChecks) {
    // The domain needs a dot and a last label of at least two and fewer than seven characters
    // ("cn" passes, "c" and "abcdefg" fail); spaces and an empty local part fail.
    expectChecks(&AppHelper::isValidEmail, {{"ab@cd.cn", true},
                                            {"first.last-x_1@mail.sub-domain.example.com", true},
                                            {"a@localhost", false},
                                            {"a@b.c", false},
                                            {"a@b.abcdefg", false},
                                            {"a b@c.com", false},
                                            {"@c.com", false}});
    // Eleven digits beginning with 1; the second and third digits matter, as 145 and 195 pass
    // while 144 and 194 fail; ten or twelve digits fail.
    expectChecks(&AppHelper::isValidMobile, {{"13912345678", true},
                                             {"14512345678", true},
                                             {"19512345678", true},
                                             {"14412345678", false},
                                             {"1391234567", false},
                                             {"23912345678", false},
                                             {"19412345678", false},
                                             {"139123456789", false}});
}

// trimLeadingPunctuation drops just one leading mark ("!!a?" keeps "!a?"), ASCII or full-width,
// while removePunctuation drops every mark anywhere.
TEST(AppHelperTextTest, PunctuationIsTrimmedAtTheStartOrRemovedEverywhere) {
    const struct {
        QString text;
        QString trimmed;
        QString removed;
    } cases[] = {
        {"。", "", ""},
        {"，你好世界", "你好世界", "你好世界"},
        {"你好，世界!", "你好，世界!", "你好世界"},
        {"你好。", "你好。", "你好"},
        {"!!a?", "!a?", "a"},
        {"", "", ""},
        {"a.b?c", "a.b?c", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(AppHelper::trimLeadingPunctuation(c.text), c.trimmed);
        EXPECT_EQ(AppHelper::removePunctuation(c.text), c.removed);
    }
}

TEST(AppHelperTextTest, DeviceIdTakesBytesInItsOwnOrder) {
    const unsigned char counting[] = {0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    const unsigned char high[] = {0xff, 0xff, 0xab, 0x01, 0xcd, 0x00, 0xef, 0x7f};
    // Bytes 0 and 1 are ignored; bytes 5, 4, 3, 2 form the first group and bytes 7, 6 the second,
    // each as two upper-case hex digits, so 0x0A..0x0F gives 0D0C0B0A-0F0E and a 0x00 byte still
    // prints as 00.
    EXPECT_EQ(AppHelper::formatDeviceId(counting), QStringLiteral("0D0C0B0A-0F0E"));
    EXPECT_EQ(AppHelper::formatDeviceId(high), QStringLiteral("00CD01AB-7FEF"));
}

// Keys compare whole and without case: "id" skips "userid" and finds "Id"; a missing key or an
// empty value gives empty text.
TEST(AppHelperTextTest, QueryValueMatchesWholeKeysOnly) {
    const struct {
        QString text;
        QString key;
        QString value;
    } cases[] = {
        {"userid=5&id=3", "id", "3"}, {"a=1&id=7", "ID", "7"}, {"a=1", "id", ""},
        {"id=9", "id", "9"},          {"x=1&id=", "id", ""},   {"a=1&Id=2&b=3", "id", "2"},
        {"userid=5", "id", ""},       {"", "id", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.text + QLatin1Char(' ') + c.key));
        EXPECT_EQ(AppHelper::queryValue(c.text, c.key), c.value);
    }
}

TEST(AppHelperTextTest, XorWithKeyRoundTripsAndAnEmptyKeyLeavesTheText) {
    const QString text = QStringLiteral("hello 1234");
    // Applying the same key twice restores the text.
    const QString once = AppHelper::xorWithKey(text, QStringLiteral("k3y"));
    EXPECT_NE(once, text);
    EXPECT_EQ(AppHelper::xorWithKey(once, QStringLiteral("k3y")), text);
    EXPECT_EQ(AppHelper::xorWithKey(text, QString()), text);
    EXPECT_EQ(AppHelper::xorWithKey(QString(), QStringLiteral("k")), QString());
    // A character equal to its key character gives NUL; what follows it must survive.
    const QString withNul = AppHelper::xorWithKey(QStringLiteral("abkz"), QStringLiteral("xyk"));
    EXPECT_EQ(withNul.size(), 4);
    EXPECT_EQ(AppHelper::xorWithKey(withNul, QStringLiteral("xyk")), QStringLiteral("abkz"));
}

TEST(AppHelperTextTest, JoinsPutTheSeparatorOnlyBetweenNeighbours) {
    // No separator goes before the first or after the last item; an empty list gives empty text.
    EXPECT_EQ(AppHelper::joinNumbers({1, 2, 3}, QStringLiteral(", ")), QStringLiteral("1, 2, 3"));
    EXPECT_EQ(AppHelper::joinNumbers({-1}, QStringLiteral(",")), QStringLiteral("-1"));
    EXPECT_EQ(AppHelper::joinNumbers({}, QStringLiteral(",")), QString());
    EXPECT_EQ(AppHelper::join({"a", "b"}, QStringLiteral("|")), QStringLiteral("a|b"));
}

TEST(AppHelperTextTest, RandomValuesStayInTheirRange) {
    const struct {
        int low, high;
        bool includeLow, includeHigh;
        double min, max;
    } cases[] = {{3, 3, true, true, 3, 3},
                 {0, 1, true, false, 0, 0},
                 {0, 10, false, true, 1, 10},
                 {-5, 5, true, false, -5, 4},
                 {7, 7, true, false, 7, 7}};
    // Each end is included only when its flag says so, so {0,1,true,false} can give only 0 and
    // {0,10,false,true} gives 1 to 10; when low equals high the value is low even with high
    // excluded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        for (int i = 0; i < 500; ++i) {
            const double v = AppHelper::randomInRange(c.low, c.high, c.includeLow, c.includeHigh);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
            // Results are whole numbers though returned as double.
            ASSERT_EQ(v, double(qint64(v)));
        }
    }
    for (int i = 0; i < 200; ++i) {
        // randomFloat's upper bound is excluded.
        const float f = AppHelper::randomFloat(2.0f, 4.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LT(f, 4.0f);
    }
    // Three points, each "x,y" with x given to eight decimals; x is at least the second argument
    // and y at most the third plus the fifth, 20 + 5.
    const QStringList points = AppHelper::randomPoints(3, 10, 20, 5, 5);
    ASSERT_EQ(points.size(), 3);
    for (const QString& point : points) {
        const QStringList xy = point.split(QLatin1Char(','));
        ASSERT_EQ(xy.size(), 2);
        EXPECT_EQ(xy[0].section(QLatin1Char('.'), 1).size(), 8);
        EXPECT_GE(xy[0].toDouble(), 10.0);
        EXPECT_LE(xy[1].toDouble(), 25.0);
    }
    EXPECT_TRUE(AppHelper::randomPoints(0, 0, 0, 1, 1).isEmpty());
    // 36 characters is the hyphenated form with no braces.
    EXPECT_EQ(AppHelper::createUuid().size(), 36);
}

// parseTable: ';' ends a row and ',' a value, values come back as doubles, empty fields are
// skipped and empty text gives no rows.
TEST(AppHelperTextTest, TableTextFormsRoundTrip) {
    const struct {
        QByteArray text;
        QVector<QList<QVariant>> rows;
    } cases[] = {
        {"1,2.5;3", {{1.0, 2.5}, {3.0}}},
        {"", {}},
        {"1,,2", {{1.0, 2.0}}},
        {"-4;0.25,8", {{-4.0}, {0.25, 8.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.constData());
        QVector<QList<QVariant>> rows;
        AppHelper::parseTable(c.text, rows);
        EXPECT_EQ(rows, c.rows);
    }
    // formatTable appends, so the "x" already in out stays in front; whole numbers print without a
    // fraction.
    QByteArray out = "x";
    AppHelper::formatTable({{1.0, 2.5}, {3.0}}, out);
    EXPECT_EQ(out, QByteArray("x1,2.5;3"));

    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("table.txt"));
    AppHelper::writeTable(table, {{1.0, 2.0}, {0.5}});
    QVector<QList<QVariant>> read{{9.0}};
    // readTable appends to the rows already there ({9.0} stays first), and a missing file leaves
    // them untouched.
    AppHelper::readTable(table, read);
    EXPECT_EQ(read, (QVector<QList<QVariant>>{{9.0}, {1.0, 2.0}, {0.5}}));
    AppHelper::readTable(dir.filePath(QStringLiteral("missing.txt")), read);
    EXPECT_EQ(read.size(), 3);

    const QString list = dir.filePath(QStringLiteral("list.txt"));
    // Items are kept whole, so an item with a space comes back as one.
    AppHelper::writeList(list, {"a", "b c"});
    QStringList items;
    AppHelper::readList(list, items);
    EXPECT_EQ(items, (QStringList{"a", "b c"}));
}

TEST(AppHelperTextTest, ValueFallbacks) {
    // The string form falls back only on a null string; an empty but non-null one is kept. The int
    // form treats INT_MAX as unset.
    EXPECT_EQ(AppHelper::valueOr(QString(), QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(AppHelper::valueOr(QStringLiteral(""), QStringLiteral("b")), QStringLiteral(""));
    EXPECT_EQ(AppHelper::valueOr(INT_MAX, 4), 4);
    EXPECT_EQ(AppHelper::valueOr(3, 4), 3);
    const struct {
        double in, out;
    } cases[] = {{1e-7, 0}, {-1e-7, 0}, {1e31, -1}, {5, 5}, {-0.5, -0.5}};
    for (const auto& c : cases) {
        double v = c.in;
        // Values very near zero become 0, values as large as 1e31 become the given fallback (-1
        // here), and ordinary values, negatives included, stay.
        AppHelper::normalize(v, -1);
        EXPECT_EQ(v, c.out) << c.in;
    }
}

} // namespace
