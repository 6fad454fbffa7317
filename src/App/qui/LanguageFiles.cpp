/*
 * Small helpers for language list replies and files: reading the envelope code and record members,
 * finding a record, building a one-record list and writing a file in one step.
 */
#include "qui/LanguageFiles.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>

namespace languagefiles {

bool succeeded(const QJsonObject& reply) {
    const QJsonValue code = reply.value(QLatin1String("resp_code"));
    // A numeric 0 fails the isString test and so counts as a failure.
    return code.isString() && code.toString() == QLatin1String("0");
}

QString text(const QJsonObject& record, const char* key) {
    return record.value(QLatin1String(key)).toString();
}

int indexOfCode(const QJsonArray& list, const QString& code) {
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value(QLatin1String("languageCode")).toString() == code)
            return i;
    }
    return -1;
}

namespace {

// The value as a JSON string literal, quotes and escapes included.
QString jsonString(const QString& value) {
    // Serialises a one-element array and strips its brackets. For example, the value a"b gives
    // ["a\"b"], and mid returns "a\"b" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString oneRecordList(const QString& code, const QString& name, const QString& md5) {
    // The three-argument arg fills %1 to %3 in one pass, so a "%2" inside the code is not replaced
    // again.
    return QStringLiteral("[{\"languageCode\": %1,\"languageName\": %2,\"md5\": %3}]")
        .arg(jsonString(code), jsonString(name), jsonString(md5));
}

bool writeText(const QString& path, const QString& content) {
    return writeBytes(path, content.toUtf8());
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace languagefiles
