#include "util/JsonFile.h"

#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>

QString JsonFile::readIndented(const QString& path, Decode decode) {
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_INFO() << "Failed to open file:" << path;
        return QString();
    }
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    if (decode)
        text = decode(text);

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull()) {
        QLOG_INFO() << "Failed to parse JSON document:" << path;
        return QString();
    }
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}
