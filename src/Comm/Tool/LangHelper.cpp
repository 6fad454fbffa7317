/*
 * Keeps the current language's UI texts in one shared JSON object. A load replaces the object
 * under a write lock, and lookups read it under read locks.
 */
#include "LangHelper.h"

#include "JsonHelper.h"
#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>

QJsonObject LangHelper::s_langObject;
QReadWriteLock LangHelper::s_langLock;

void LangHelper::loadLangJson(const QString& dir, const QString& code) {
    QString fileName = dir + code + QStringLiteral(".json");
    // The fallback file is not checked. If it is missing, the open below fails and the earlier
    // texts stay in place.
    if (!QFile::exists(fileName))
        fileName = dir + QStringLiteral("en.json");

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_WARN() << "open language file " << fileName << " failed!";
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const QJsonDocument doc = Kestle::JsonHelper::Get()->Parse(text);
    // When the file does not parse to an object, the table becomes empty and every lookup returns
    // its default.
    const QJsonObject texts = doc.isObject() ? doc.object() : QJsonObject();

    // The parse runs before the lock, so readers are held up only for the swap.
    QWriteLocker lock(&s_langLock);
    s_langObject = texts;
}

QString LangHelper::getUIString(const QString& key, const QString& defaultText) {
    const QString trimmed = key.trimmed();
    QReadLocker lock(&s_langLock);
    const auto it = s_langObject.constFind(trimmed);
    if (it == s_langObject.constEnd())
        return defaultText;
    // A value that is not a string gives an empty text, not the default.
    return it.value().toString();
}

bool LangHelper::containCode(const QString& key) {
    const QString trimmed = key.trimmed();
    QReadLocker lock(&s_langLock);
    return s_langObject.contains(trimmed);
}
