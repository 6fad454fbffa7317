#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

/// Checks and conversions of texts: number and contact patterns, punctuation, encodings, query
/// values, value fallbacks and number tables in text form.
namespace AppHelperText {

bool isPagingKey(const QString& name);
bool isInteger(const QString& text);
bool isNumber(const QString& text);
bool isValidEmail(const QString& text);
bool isValidMobile(const QString& text);
/// The text without one leading mark of "，？！。,.?!".
QString trimLeadingPunctuation(const QString& text);
QString removePunctuation(const QString& text);
QString bytesToText(const QByteArray& bytes);
QByteArray toUtf8(const QString& text);
/// The text with every unpaired UTF-16 surrogate replaced by U+FFFD, so what is stored or
/// written is valid Unicode and reads back as it was given.
QString validUnicode(const QString& text);
/// Exclusive or of the UTF-8 bytes with the repeated key; an empty key leaves the text.
QString xorWithKey(const QString& text, const QString& key);
/// "%1%2%3%4-%5%6" of the bytes 5, 4, 3, 2, 7, 6 in upper-case hexadecimal.
QString formatDeviceId(const unsigned char* bytes);
/// The value of key in "a=1&b=2" (case ignored); the key must start the text or follow "&".
QString queryValue(const QString& text, const QString& key);
QString join(const QStringList& parts, const QString& separator);
QString joinNumbers(const QVector<int>& numbers, const QString& separator);

QString valueOr(const QString& a, const QString& b);
int valueOr(int a, int b);
double valueOr(double a, double b);
void assignIfEmpty(QString& target, const QString& value);
void assignIfUnset(int& target, int value);
void normalize(double& value, double fallback);

// --- number tables in text form: rows split by ";", cells by "," ---

void parseTable(const QByteArray& text, QVector<QList<QVariant>>& rows);
void readTable(const QString& path, QVector<QList<QVariant>>& rows);
void readList(const QString& path, QStringList& items);
void formatTable(const QVector<QList<QVariant>>& rows, QByteArray& out);
void writeTable(const QString& path, const QVector<QList<QVariant>>& rows);
void writeList(const QString& path, const QStringList& items);
void writeText(const QString& path, const QString& text);

} // namespace AppHelperText
