/*
 * Reads JSON files from disk and returns them written out again with indentation, so the same data
 * saved with different spacing gives the same text. readExisting only reads the file and reports
 * whether an existing file failed to open. readIndented builds on it: it logs, optionally decodes,
 * parses and serialises the result.
 */
#include "util/JsonFile.h"

#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>

const char* const JsonFile::OpenFailed = "Failed to open file:";

std::optional<QByteArray> JsonFile::readExisting(const QString& path, bool* unreadable) {
    if (unreadable)
        *unreadable = false;
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (unreadable)
            *unreadable = true;
        return std::nullopt;
    }
    return file.readAll();
}

QString JsonFile::readIndented(const QString& path, Decode decode) {
    bool unreadable = false;
    const std::optional<QByteArray> bytes = readExisting(path, &unreadable);
    // A missing file returns empty without a log line; only a file that exists but did not open is
    // logged.
    if (unreadable)
        QLOG_INFO() << OpenFailed << path;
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
