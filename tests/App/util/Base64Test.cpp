/*
 * Checks the free Base64 functions that turn images into base64 JPEG bytes or text and back, and
 * text into base64 of its UTF-8 bytes. The byte and QString forms must agree, the text form being
 * the Latin-1 reading of the bytes.
 */
#include "util/Base64.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

TEST(Base64Test, NullImageGivesEmptyTextAndBadTextGivesNullImage) {
    // A null image encodes to empty output; text that decodes to something other than an image, or
    // empty input, gives a null image.
    EXPECT_TRUE(imageToJpegBase64(QImage()).isEmpty());
    EXPECT_TRUE(imageToJpegBase64Text(QImage()).isEmpty());
    EXPECT_TRUE(imageFromBase64Text(QStringLiteral("bm90IGFuIGltYWdl")).isNull());
    EXPECT_TRUE(imageFromBase64(QByteArray()).isNull());
}

TEST(Base64Test, ImageSurvivesTheJpegRoundTrip) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QByteArray encoded = imageToJpegBase64(image);
    ASSERT_FALSE(encoded.isEmpty());
    // FF D8 is the marker every JPEG stream begins with.
    EXPECT_TRUE(QByteArray::fromBase64(encoded).startsWith("\xff\xd8")) << "JPEG data";
    EXPECT_EQ(imageToJpegBase64Text(image), QString::fromLatin1(encoded));

    for (const QImage& back :
         {imageFromBase64(encoded), imageFromBase64Text(QString::fromLatin1(encoded))}) {
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), image.size());
        const QColor centre = back.pixelColor(16, 12);
        // JPEG is lossy, so the colour is checked within 8 per channel, not exactly.
        EXPECT_NEAR(centre.red(), 200, 8);
        EXPECT_NEAR(centre.green(), 40, 8);
    }
}

TEST(Base64Test, TextRoundTripsThroughUtf8) {
    const struct {
        QString text;
        QString encoded;
    } cases[] = {
        {QStringLiteral("hello"), QStringLiteral("aGVsbG8=")},
        {QString(), QString()},
        {QString::fromUtf8("语音输入"), QStringLiteral("6K+t6Z+z6L6T5YWl")},
    };
    // A null string encodes to an empty one and back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(textToBase64(c.text), c.encoded);
        EXPECT_EQ(textFromBase64(c.encoded), c.text);
    }
}

} // namespace
