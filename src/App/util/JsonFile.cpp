#include "util/JsonFile.h"

#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>

std::optional<QByteArray> JsonFile::readExisting(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_INFO() << "Failed to open file:" << path;
        return std::nullopt;
    }
    return file.readAll();
}

QString JsonFile::readIndented(const QString& path, Decode decode) {
    const std::optional<QByteArray> bytes = readExisting(path);
    if (!bytes)
        return QString();
    QString text = QString::fromUtf8(*bytes);
    if (decode)
        text = decode(text);

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull()) {
        QLOG_INFO() << "Failed to parse JSON document:" << path;
        return QString();
    }
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}
