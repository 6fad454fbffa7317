/*
 * Checks how a result record turns into JSON text and how error() changes it. The test cases are
 * built by small helper functions, each setting one payload field: the data text, the object or
 * the array. The table test shows that only the first non-empty payload, in the order data,
 * object, array, is written under "data". The payload is written either nested or as a JSON text
 * string, depending on the flag. The expected strings compare the whole output, so key order and
 * escaping count as well as values.
 */
#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
// Yields an empty object when the text is not a JSON object, so a broken output fails the later
// field checks rather than throwing.
QJsonObject parsed(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The flag is passed to toJson(): when true the payload is written as an escaped JSON string, when
// false as a nested value.
struct JsonCase {
    const char* what;
    RestfulResult record;
    bool dataAsText;
    const char* expected; // compact JSON, keys sorted as the serialiser writes them
};

RestfulResult withObject() {
    RestfulResult r("x");
    r.success("成功获取", QJsonObject{{"a", 1}});
    return r;
}
// Sets the data text on a record that already has an object, so the case can show that the text
// wins over the object.
RestfulResult withDataAndObject() {
    RestfulResult r = withObject();
    r.data = "text";
    return r;
}
RestfulResult withArray() {
    RestfulResult r("x");
    r.success("成功获取", QJsonArray{1, "b"});
    return r;
}
// Both payloads are present but empty, so neither counts and the "data" key is left out
// altogether.
RestfulResult withEmptyPayloads() {
    RestfulResult r("x");
    r.success("成功获取", QJsonObject());
    r.array = QJsonArray();
    return r;
}
} // namespace

TEST(RestfulResultTest, SerialisesTheFirstNonEmptyPayload) {
    const JsonCase cases[] = {
        {"object as text", withObject(), true,
         R"({"code":0,"data":"{\"a\":1}","message":"成功获取","request":"x"})"},
        {"object nested", withObject(), false,
         R"({"code":0,"data":{"a":1},"message":"成功获取","request":"x"})"},
        {"data before object", withDataAndObject(), false,
         R"({"code":0,"data":"text","message":"成功获取","request":"x"})"},
        {"fresh record", RestfulResult("x"), true, R"({"code":-1,"message":"未知","request":"x"})"},
        {"empty object and array", withEmptyPayloads(), false,
         R"({"code":0,"message":"成功获取","request":"x"})"},
        {"array as text", withArray(), true,
         R"({"code":0,"data":"[1,\"b\"]","message":"成功获取","request":"x"})"},
    };
    // The case label is streamed into the failure message, so a mismatch names the row that
    // failed.
    for (const JsonCase& c : cases)
        EXPECT_EQ(c.record.toJson(c.dataAsText).toStdString(), c.expected) << c.what;
}

TEST(RestfulResultTest, ErrorKeepsPayloadFieldsAndWritesUtf8Text) {
    RestfulResult r("app/setUserArea");
    r.object = QJsonObject{{"kept", true}};
    r.error(1, "没有userArea字段");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "没有userArea字段");
    // The object was set before error(), so it still shows under "data": error() changes only the
    // code and message.
    const QJsonObject json = parsed(r.toJson(false));
    EXPECT_EQ(json.value("data").toObject().value("kept").toBool(), true);
    EXPECT_TRUE(r.toJson(false).toUtf8().contains("没有userArea字段"));
}
