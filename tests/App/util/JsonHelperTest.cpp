/*
 * Checks JsonHelper::Parse and GetJson, and what Parse leaves in the captured log. Empty or valid
 * input must log nothing. Malformed input must give a null document, one error line and one
 * statistics error event carrying the same text. The capture is cleared before each test, so
 * counts only see that test's lines.
 */
#include "util/JsonHelper.h"
#include "support/LogCapture.h"

#include <QJsonObject>
#include <QTextCodec>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

class JsonHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the locale codec to UTF-8, so the non-ASCII case gives the same result whatever
        // the machine's locale is.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        LogCapture::instance().clear();
    }
};

TEST_F(JsonHelperTest, ParseReadsPlainAndPercentEncodedJson) {
    EXPECT_TRUE(JsonHelper::Parse(QByteArray()).isNull());
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty()) << "empty data is not an error";

    EXPECT_EQ(JsonHelper::Parse(QByteArray(R"({"a":1})")).object().value("a"), QJsonValue(1));
    EXPECT_EQ(JsonHelper::Parse(QStringLiteral(R"({"t":"你好"})")).object().value("t"),
              QJsonValue(QStringLiteral("你好")));
    // The true flag makes Parse percent-decode the bytes before parsing. The encoded object must
    // give a = 1.
    EXPECT_EQ(JsonHelper::Parse(QByteArray("%7B%22a%22%3A1%7D"), true).object().value("a"),
              QJsonValue(1));
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty());
}

TEST_F(JsonHelperTest, MalformedDataIsOneErrorLineAndANullDocument) {
    EXPECT_TRUE(JsonHelper::Parse(QByteArray(R"({"a":)")).isNull());
    const QStringList errors =
        LogCapture::instance().lines().filter(QRegExp(QStringLiteral("^4 ")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("JsonHelper::Parse() -  has error:")));
    const QStringList events = LogCapture::instance().matching(QStringLiteral("send eror event"));
    ASSERT_EQ(events.size(), 1) << "the same text goes out as one statistics error event";
    EXPECT_TRUE(events.at(0).contains(QStringLiteral("has error:")));
}

TEST_F(JsonHelperTest, GetJsonWritesCompactObjects) {
    EXPECT_EQ(JsonHelper::GetJson(QStringLiteral("k"), QStringLiteral("v")), R"({"k":"v"})");
    // Keys come out sorted, as QJsonObject stores them, whatever order they were passed in.
    EXPECT_EQ(JsonHelper::GetJson(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("a"),
                                  QStringLiteral("2")),
              R"({"a":"2","b":"1"})");
    // A repeated key keeps the last value given for it.
    EXPECT_EQ(JsonHelper::GetJson(QStringLiteral("k"), QStringLiteral("1"), QStringLiteral("k"),
                                  QStringLiteral("2")),
              R"({"k":"2"})");
    // With lists of unequal length, only the pairs both lists have are written. Here b has no
    // value, so it is dropped.
    EXPECT_EQ(JsonHelper::GetJson(QStringList{"a", "b"}, QStringList{"x"}), R"({"a":"x"})");
}

} // namespace
