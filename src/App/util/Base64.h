#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Images and texts to and from Base64 (standard alphabet, with padding).

/// JPEG bytes of the image (default quality), Base64-encoded; empty for a null image.
QByteArray imageToJpegBase64(const QImage& image);
QString imageToJpegBase64Text(const QImage& image);
/// The image whose Base64 text is given; a null image when the data does not load.
QImage imageFromBase64Text(const QString& text);
QImage imageFromBase64(const QByteArray& data);
/// The text's local 8-bit bytes (UTF-8 here), Base64-encoded.
QString textToBase64(const QString& text);
/// The decoded bytes of a Base64 text, read as UTF-8.
QString textFromBase64(const QString& text);
