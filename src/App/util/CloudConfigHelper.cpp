#include "util/CloudConfigHelper.h"

#include "util/AppHelper.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QFile>
#include <QJsonDocument>

QString CloudConfigHelper::readJsonFile(const QString& path, bool decrypt)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_INFO() << "Failed to open file:" << path;
        return QString();
    }
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    if (decrypt)
        text = decryptCachedText(text);

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull()) {
        QLOG_INFO() << "Failed to parse JSON document:" << path;
        return QString();
    }
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

QString CloudConfigHelper::decryptCachedText(const QString& text)
{
    // Cached files are written enciphered by the stored-string cipher; a file it cannot read
    // gives the empty text and so reads as not JSON.
    return AppHelper::decryptString(text.trimmed());
}
