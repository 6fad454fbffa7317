#include "util/JsonHelper.h"
#include "support/LogCapture.h"

#include <QJsonObject>
#include <QTextCodec>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

class JsonHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        LogCapture::instance().clear();
    }
};

TEST_F(JsonHelperTest, ParseReadsPlainAndPercentEncodedJson)
{
    EXPECT_TRUE(JsonHelper::Parse(QByteArray()).isNull());
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty()) << "empty data is not an error";

    EXPECT_EQ(JsonHelper::Parse(QByteArray(R"({"a":1})")).object().value("a"), QJsonValue(1));
    EXPECT_EQ(JsonHelper::Parse(QStringLiteral(R"({"t":"你好"})")).object().value("t"),
              QJsonValue(QStringLiteral("你好")));
    EXPECT_EQ(JsonHelper::Parse(QByteArray("%7B%22a%22%3A1%7D"), true).object().value("a"),
              QJsonValue(1));
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty());
}

TEST_F(JsonHelperTest, MalformedDataIsOneErrorLineAndANullDocument)
{
    EXPECT_TRUE(JsonHelper::Parse(QByteArray(R"({"a":)")).isNull());
    const QStringList lines = LogCapture::instance().lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("4 ")));
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("JsonHelper::Parse() -  has error:")));
}

TEST_F(JsonHelperTest, GetJsonWritesCompactObjects)
{
    EXPECT_EQ(JsonHelper::GetJson(QStringLiteral("k"), QStringLiteral("v")), R"({"k":"v"})");
    EXPECT_EQ(JsonHelper::GetJson(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("a"),
                                  QStringLiteral("2")),
              R"({"a":"2","b":"1"})");
    EXPECT_EQ(JsonHelper::GetJson(QStringLiteral("k"), QStringLiteral("1"), QStringLiteral("k"),
                                  QStringLiteral("2")),
              R"({"k":"2"})");
    EXPECT_EQ(JsonHelper::GetJson(QStringList{"a", "b"}, QStringList{"x"}), R"({"a":"x"})");
}

} // namespace
