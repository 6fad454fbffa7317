/*
 * Converts images and texts to and from Base64. Images are encoded as JPEG through an in-memory
 * buffer and decoded by format detection on the decoded bytes. Texts are encoded from their local
 * 8-bit bytes but read back as UTF-8.
 */
#include "Base64.h"

#include <QBuffer>

QByteArray imageToJpegBase64(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "jpg", -1))
        return {};
    return jpeg.toBase64();
}

QString imageToJpegBase64Text(const QImage& image) {
    return QString::fromLatin1(imageToJpegBase64(image));
}

QImage imageFromBase64Text(const QString& text) {
    return imageFromBase64(text.toUtf8());
}

QImage imageFromBase64(const QByteArray& data) {
    QImage image;
    image.loadFromData(QByteArray::fromBase64(data));
    return image;
}

QString textToBase64(const QString& text) {
    return QString::fromLatin1(text.toLocal8Bit().toBase64());
}

QString textFromBase64(const QString& text) {
    return QString::fromUtf8(QByteArray::fromBase64(text.toLocal8Bit()));
}
