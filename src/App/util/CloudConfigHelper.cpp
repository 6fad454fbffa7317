#include "util/CloudConfigHelper.h"

#include "HttpLogMask.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonFile.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>

#include <QtGui/private/qzipreader_p.h>

#include <memory>

using HttpRequest::HttpClient;
using HttpRequest::HttpLogMask;
using HttpRequest::RawHttpInterceptor;

namespace {

/// A download's client, released on the event loop once its completion step has run: the
/// reply handling still runs inside the client's callbacks when the last holder lets go.
std::shared_ptr<HttpClient> newDownloadClient(const QString& url,
                                              RawHttpInterceptor** interceptor) {
    std::shared_ptr<HttpClient> client(new HttpClient(url), [](HttpClient* done) {
        QTimer::singleShot(0, [done]() { delete done; });
    });
    // The HTTP layer owns the interceptor from the send on and deletes it after the completion.
    *interceptor = new RawHttpInterceptor(client.get(), HttpRequest::HttpHelper::instance());
    client->setInterceptor(*interceptor);
    return client;
}

void logProgress(qint64 total, qint64 chunk) {
    QLOG_INFO() << "total:" << total << "size:" << chunk;
}

/// The suffixes a skip text names: ".json,.txt" or "json" alike, compared without case.
QStringList skipSuffixes(const QString& skip) {
    QStringList suffixes;
    for (QString part : skip.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.startsWith(QLatin1Char('.')))
            part.remove(0, 1);
        if (!part.isEmpty())
            suffixes << part.toLower();
    }
    return suffixes;
}

/// Removes a file or a link (never what a link points to); true when nothing is left.
bool removeExisting(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

} // namespace

void CloudConfigHelper::downloadZip(const QString& url, const QString& destDir,
                                    DeviceJsonCallback callback) {
    downloadPackage(url, destDir, [callback, destDir](bool downloaded) {
        if (!callback)
            return;
        if (downloaded)
            callback(0, QStringLiteral("更新完成"), destDir);
        else
            callback(1, QStringLiteral("下载失败"), QString());
    });
}

void CloudConfigHelper::downloadPackage(const QString& url, const QString& destDir,
                                        std::function<void(bool downloaded)> done) {
    QLOG_DEBUG() << "downloadImage. url:" << HttpLogMask::maskUrl(url) << ", fileName:" << destDir;
    AppHelper::mkpath(destDir);
    // Its own file per download, kept open until the completion step: two packages for one
    // product folder never share a name.
    auto zip = std::make_shared<QTemporaryFile>(destDir + QStringLiteral("/temp-XXXXXX.zip"));
    if (!zip->open()) {
        QLOG_WARN() << "下载失败:" << zip->errorString() << ",code" << -1;
        QTimer::singleShot(0, [done]() { done(false); });
        return;
    }
    const QString zipPath = zip->fileName();
    auto downloaded = std::make_shared<bool>(false);

    RawHttpInterceptor* interceptor = nullptr;
    std::shared_ptr<HttpClient> client = newDownloadClient(url, &interceptor);
    interceptor
        ->success([zipPath, destDir, downloaded](const QString&) {
            *downloaded = true;
            QLOG_DEBUG() << "download " << zipPath << ", destPath!" << destDir;
        })
        ->fail([](const QString& message, int code) {
            QLOG_WARN() << "下载失败:" << HttpLogMask::maskBody(message.toUtf8()) << ",code"
                        << code;
        })
        ->complete([zip, zipPath, destDir, downloaded, done, client]() {
            // A failed transfer holds an error page or a part of the package: nothing of it
            // is extracted.
            if (*downloaded)
                extract(zipPath, destDir, QStringLiteral(".json"));
            zip->remove();
            if (done)
                done(*downloaded);
        });
    client->download(zipPath, logProgress);
}

void CloudConfigHelper::downloadImage(const QString& url, const QString& fileName) {
    QLOG_DEBUG() << "downloadImage. url:" << HttpLogMask::maskUrl(url) << ", fileName:" << fileName;
    const QString tempPath = fileName + QStringLiteral(".tmp");
    RawHttpInterceptor* interceptor = nullptr;
    std::shared_ptr<HttpClient> client = newDownloadClient(url, &interceptor);
    interceptor
        ->success(
            [tempPath](const QString&) { QLOG_DEBUG() << "download " << tempPath << " sccuess!"; })
        ->fail([tempPath](const QString& message, int code) {
            QLOG_WARN() << "下载失败:" << HttpLogMask::maskBody(message.toUtf8()) << ",code"
                        << code;
            QFile::remove(tempPath);
        })
        ->complete([tempPath, fileName, client]() {
            if (QFileInfo::exists(tempPath))
                renameFile(tempPath, fileName);
        });
    client->download(tempPath, logProgress);
}

void CloudConfigHelper::extract(const QString& zipPath, const QString& destDir,
                                const QString& skip) {
    QLOG_DEBUG() << "extract" << zipPath << "to" << destDir;
    const QStringList skipped = skipSuffixes(skip);
    QZipReader reader(zipPath);
    // An unreadable file or no zip at all gives an empty entry list.
    const QVector<QZipReader::FileInfo> entries = reader.fileInfoList();
    for (const QZipReader::FileInfo& info : entries) {
        if (!info.isFile)
            continue; // folders and links
        const QString baseName = info.filePath.mid(info.filePath.lastIndexOf(QLatin1Char('/')) + 1);
        if (baseName.isEmpty()) {
            QLOG_DEBUG() << "Empty file name found in zip for path:" << info.filePath;
            continue;
        }
        // The entry lands flat in destDir; a "." or ".." name would name a folder instead.
        if (baseName == QLatin1String(".") || baseName == QLatin1String("..")) {
            QLOG_DEBUG() << "Refused zip entry name for path:" << info.filePath;
            continue;
        }
        const int dot = baseName.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && skipped.contains(baseName.mid(dot + 1).toLower()))
            continue;

        // The reader decodes the names with the locale codec, UTF-8 since start-up, so the
        // listed path names its entry as it stands.
        const QByteArray data = reader.fileData(info.filePath);
        if (data.isEmpty() && info.size > 0) {
            // A compression method the reader does not know: the old file stays untouched.
            QLOG_DEBUG() << "Unreadable file data (unsupported compression) for:" << info.filePath;
            continue;
        }
        const QString target = destDir + QLatin1Char('/') + baseName;
        // Staged beside the target and renamed into place: a short write leaves no part of
        // the entry behind. No sync per entry: a package holds thousands of pictures.
        QTemporaryFile part(destDir + QStringLiteral("/.extract-XXXXXX"));
        if (!part.open()) {
            QLOG_DEBUG() << "Failed to open file for writing:" << target;
            continue;
        }
        if (part.write(data) != data.size() || !part.flush()) {
            QLOG_DEBUG() << "Failed to write complete data to:" << target;
            continue;
        }
        part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (!removeExisting(target)) {
            QLOG_DEBUG() << "Failed to remove existing file:" << target;
            continue;
        }
        if (!part.rename(target)) {
            QLOG_DEBUG() << "Failed to write complete data to:" << target;
            continue;
        }
        // Renamed, the file is the target: the temporary file's clean-up must not take it.
        part.setAutoRemove(false);
        if (data.isEmpty()) {
            QLOG_DEBUG() << "Empty file data for:" << info.filePath;
        } else {
            QLOG_TRACE() << "Extract file " << target << " success!";
        }
    }
    reader.close();
}

void CloudConfigHelper::renameFile(const QString& from, const QString& to) {
    if (!removeExisting(to)) {
        QLOG_WARN() << "无法删除已存在的目标文件:" << to;
        return;
    }
    if (QFile::rename(from, to)) {
        QLOG_DEBUG() << "文件重命名成功:" << from << "->" << to;
    } else {
        QLOG_WARN() << "文件重命名失败:" << from << "->" << to;
    }
}

QString CloudConfigHelper::readJsonFile(const QString& path, bool decrypt) {
    return JsonFile::readIndented(path, decrypt ? &decryptCachedText : nullptr);
}

QString CloudConfigHelper::decryptCachedText(const QString& text) {
    // Cached files are written enciphered by the stored-string cipher; a file it cannot read
    // gives the empty text and so reads as not JSON.
    return AppHelper::decryptString(text.trimmed());
}

bool CloudConfigHelper::saveFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

bool CloudConfigHelper::isSuccess(const QJsonObject& envelope) {
    // Compared as text: a numeric 0 is no success.
    return envelope.value(QStringLiteral("resp_code")).toString() == QLatin1String("0");
}

QString CloudConfigHelper::fileNameSegment(const QString& text) {
    QString segment = text;
    for (QChar& c : segment) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return segment;
}

QString CloudConfigHelper::dataPath(const QString& relative) {
    return AppHelper::instance()->GetAppDataPath() + relative;
}
