/*
 * Checks JsonHelper. Parse accepts plain JSON, or JSON wrapped in a quoted and escaped string; on
 * failure it returns a null document and logs one Qt warning, and it gives the same result for
 * QByteArray and QString input. GetJson builds compact JSON from key and value pairs, from two
 * lists or from an array, and FillJson copies a QObject's own properties into a JSON object or
 * array.
 */
#include "JsonHelper.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

using Kestle::JsonHelper;

namespace {

using testsupport::LogCapture;

// Qt messages collected by the capture that is live in the current case.
QStringList warnings() {
    return LogCapture::QtMessages::lines();
}

/// Two properties of its own on top of QObject's objectName.
class Sample : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QString label MEMBER label)
public:
    // Values that no JSON input below carries, so a copy of them is visible in the output.
    int count = 3;
    QString label = QStringLiteral("three");
};

QByteArray compact(const QJsonDocument& doc) {
    return doc.toJson(QJsonDocument::Compact);
}

} // namespace

TEST(JsonHelperParse, PlainAndStringQuotedJsonBothParse) {
    struct Case {
        const char* name;
        QByteArray input;
        QByteArray expected; // compact form; empty: a null document
        bool warns;
    };
    // Empty input gives a null document without a warning; a lone quote and a cut-off object each
    // give a null document and one warning.
    const Case cases[] = {
        {"empty", "", "", false},
        {"plain object", R"({"a":1})", R"({"a":1})", false},
        {"quoted escaped object", R"("{\"a\":\"x\"}")", R"({"a":"x"})", false},
        {"escaped quote in a plain value", R"({"a":"say \"hi\""})", R"({"a":"say \"hi\""})", false},
        {"escaped backslash in a plain value", R"({"p":"C:\\d"})", R"({"p":"C:\\d"})", false},
        {"lone quote", "\"", "", true},
        {"broken", "{\"a\":", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only warnings are captured, with a fresh capture per case so counts do not add up across
        // cases.
        LogCapture::QtMessages capture({QtWarningMsg});
        const QJsonDocument doc = JsonHelper::Get()->Parse(c.input);
        EXPECT_EQ(doc.isNull(), c.expected.isEmpty());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(compact(doc), c.expected);
        }
        ASSERT_EQ(warnings().size(), c.warns ? 1 : 0);
        if (c.warns) {
            EXPECT_TRUE(warnings().first().startsWith(QStringLiteral("JsonHelper::Parse Error:")));
        }
        // The same text passed as a QString must give the same document.
        EXPECT_EQ(compact(JsonHelper::Get()->Parse(QString::fromUtf8(c.input))), compact(doc));
    }
}

TEST(JsonHelperGetJson, WritesCompactObjectsFromPairsAndLists) {
    JsonHelper* json = JsonHelper::Get();
    EXPECT_EQ(json->GetJson(QStringLiteral("k"), QStringLiteral("v")), QByteArray(R"({"k":"v"})"));
    // Members come out sorted; with equal keys the second value wins.
    EXPECT_EQ(json->GetJson(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("a"),
                            QStringLiteral("1")),
              QByteArray(R"({"a":"1","b":"2"})"));
    EXPECT_EQ(json->GetJson(QStringLiteral("k"), QStringLiteral("1"), QStringLiteral("k"),
                            QStringLiteral("2")),
              QByteArray(R"({"k":"2"})"));
    // The shorter list decides.
    EXPECT_EQ(json->GetJson(QStringList{"a", "b", "c"}, QStringList{"1", "2"}),
              QByteArray(R"({"a":"1","b":"2"})"));
    EXPECT_EQ(json->GetJson(QStringList{"a"}, QStringList{"1", "2"}), QByteArray(R"({"a":"1"})"));
    EXPECT_EQ(json->GetJson(QStringList{"a", "a"}, QStringList{"1", "2"}),
              QByteArray(R"({"a":"2"})"));
    // An array is written in compact array form.
    EXPECT_EQ(json->GetJson(QJsonArray{1, "x"}), QByteArray(R"([1,"x"])"));
}

TEST(JsonHelperFillJson, CopiesOnlyTheClassesOwnPropertiesAndKeepsOtherMembers) {
    Sample sample;
    sample.setObjectName(QStringLiteral("inherited"));
    QJsonObject json{{"kept", true}, {"count", 0}};
    // objectName, inherited from QObject, is not copied; "count" is overwritten and "kept" stays.
    JsonHelper::Get()->FillJson(&sample, json);
    EXPECT_EQ(compact(QJsonDocument(json)),
              QByteArray(R"({"count":3,"kept":true,"label":"three"})"));

    auto objects = QSharedPointer<Kestle::VectorWithDestructor<QObject>>::create();
    objects->append(new Sample);
    objects->append(new Sample);
    static_cast<Sample*>(objects->at(1))->count = 4;
    QJsonArray array;
    // Each object in the vector becomes one array element, in order, with its own property values.
    JsonHelper::Get()->FillJson(objects, array);
    EXPECT_EQ(compact(QJsonDocument(array)),
              QByteArray(R"([{"count":3,"label":"three"},{"count":4,"label":"three"}])"));
}

#include "JsonHelperTest.moc"
