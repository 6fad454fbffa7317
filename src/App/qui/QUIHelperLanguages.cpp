// QUIHelper's UI language lists: the list of application languages and their texts.
#include "qui/QUIHelper.h"

#include "config/Configurations.h"
#include "config/language/AppLanguageList.h"
#include "logic/client/LanguageClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "qui/LanguageFiles.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/JsonFile.h"
#include "util/LogStat.h"

#include "JsonHelper.h"
#include "LangHelper.h"
#include "QsLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString kListFile = AppLanguageList::relativePath();

QString dataRoot() {
    return AppHelper::instance()->GetAppDataPath();
}

// The client of the language requests: empty base address, no authorisation.
LanguageClient* client() {
    return LanguageClient::instance();
}

} // namespace

QString QUIHelper::builtinAppLanguages() {
    return AppLanguageList::builtin();
}

// The anchored pattern accepts only one or more ASCII letters, digits, underscores or hyphens. For
// example, "zh_CN" passes, while "" or "../x" fail because an empty match or a dot or slash cannot
// satisfy it.
bool QUIHelper::isSafeLanguageCode(const QString& code) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return safe.match(code).hasMatch();
}

// Starts the download chain: the list reply goes to onAppLanguagesReply, which calls
// requestAppLanguage for each changed language, whose reply goes to onAppLanguageReply. A failed
// request is only logged, and no state changes.
void QUIHelper::requestAppLanguages() {
    QLOG_TRACE() << "QUIHelper::requestAppLanguages.";
    client()
        ->requestAppLanguageList()
        ->success([](const QString& body) { onAppLanguagesReply(body); })
        ->fail([](const QString& message, int code) {
            QLOG_ERROR_STAT("requestAppLanguageList error:" << message << ", code:" << code);
        });
}

// Only languages that are missing from the local list, or whose md5 differs from the local record,
// are downloaded. Equal md5 strings, including two empty ones, count as up to date.
void QUIHelper::onAppLanguagesReply(const QString& body) {
    const QJsonObject reply = Kestle::JsonHelper::Get()->Parse(body).object();
    if (!languagefiles::succeeded(reply)) {
        QLOG_ERROR_STAT(
            "requestAppLanguageList failed:" << reply.value(QLatin1String("resp_msg")).toString());
        return;
    }
    QLOG_TRACE() << "requestAppLanguageList success:" << body;
    // The server list is stored before any per-language download, so appLanguagesJson offers it in
    // this session even if every download below fails.
    serverLanguages = reply.value(QLatin1String("datas")).toArray();

    // The local list is read once, before any reply arrives. If its text is not a JSON array, the
    // array is empty and every server language is requested.
    const QJsonArray local = QJsonDocument::fromJson(readAppLanguages().toUtf8()).array();
    for (const QJsonValue& item : serverLanguages) {
        const QJsonObject record = item.toObject();
        const QString code = languagefiles::text(record, "languageCode");
        const QString name = languagefiles::text(record, "languageName");
        const QString md5 = languagefiles::text(record, "md5");
        const int at = languagefiles::indexOfCode(local, code);
        if (at >= 0 && languagefiles::text(local.at(at).toObject(), "md5") == md5) {
            QLOG_TRACE() << "lang " << code << " has the same md5:" << md5
                         << ". no need to request from server.";
            continue;
        }
        requestAppLanguage(code, name, md5);
    }
}

void QUIHelper::requestAppLanguage(const QString& code, const QString& name, const QString& md5) {
    // The code names the texts file: a backend value that is no safe file name is not used.
    if (!isSafeLanguageCode(code)) {
        QLOG_ERROR() << "refused UI language code, not a safe file name:" << code;
        return;
    }
    client()
        ->requestAppLanguage(code)
        ->success(
            [code, md5, name](const QString& body) { onAppLanguageReply(body, code, md5, name); })
        ->fail([](const QString& message, int errorCode) {
            QLOG_ERROR_STAT("requestLanguageList error:" << message << ", code:" << errorCode);
        });
}

// Merges a two-level object of groups into one level of keys. For example,
// {"a":{"x":1},"b":{"x":2,"y":3}} gives {"x":2,"y":3}. A group whose value is not an object adds
// nothing, and logPrefix only labels the trace lines.
QJsonObject QUIHelper::flattenTexts(const QJsonObject& groups, const char* logPrefix) {
    QJsonObject flat;
    // QJsonObject keeps its keys sorted: a key of several groups ends with the later group's.
    for (auto group = groups.constBegin(); group != groups.constEnd(); ++group) {
        QLOG_TRACE() << logPrefix << group.key();
        const QJsonObject entries = group.value().toObject();
        for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry)
            flat.insert(entry.key(), entry.value());
    }
    return flat;
}

// The texts are saved before the md5 is recorded, so a failed or empty save leaves the old md5 in
// the list and the next list reply requests this language again.
void QUIHelper::onAppLanguageReply(const QString& body, const QString& code, const QString& md5,
                                   const QString& name) {
    QLOG_TRACE() << "requestAppLanguage return:" << body;
    const QJsonObject reply = Kestle::JsonHelper::Get()->Parse(body).object();
    if (!languagefiles::succeeded(reply)) {
        QLOG_ERROR_STAT(
            "requestAppLanguage failed:" << reply.value(QLatin1String("resp_msg")).toString());
        return;
    }
    const QJsonObject texts = flattenTexts(reply.value(QLatin1String("datas")).toObject());
    // The folder is created first so that writing code + ".json" into it can succeed on a first
    // run.
    const QString folder = dataRoot() + QStringLiteral("/config/language/");
    AppHelper::mkpath(folder);
    if (!saveLanguageTexts(code, texts, folder + code + QStringLiteral(".json")))
        return;
    recordLanguageMd5(dataRoot(), kListFile, code, name, md5);
}

// Updates or creates the local list at root + relativePath. An existing record for code gets only
// its md5 replaced and keeps its languageName, while an unknown code is appended as a new record.
// A missing file is created holding just this one record.
bool QUIHelper::recordLanguageMd5(const QString& root, const QString& relativePath,
                                  const QString& code, const QString& name, const QString& md5) {
    const QString path = root + relativePath;
    // Open and write failures share this lambda, so both log the same message and make the method
    // return false.
    const auto failed = [&relativePath] {
        QLOG_ERROR_STAT("update local language file failed! open file " << relativePath
                                                                        << " failed!");
        return false;
    };
    QString content;
    QFile file(path);
    if (!file.exists()) {
        AppHelper::mkpath(QFileInfo(path).path());
        content = languagefiles::oneRecordList(code, name, md5);
    } else {
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return failed();
        QJsonArray list = Kestle::JsonHelper::Get()->Parse(file.readAll()).array();
        file.close();
        const int at = languagefiles::indexOfCode(list, code);
        if (at >= 0) {
            QJsonObject record = list.at(at).toObject();
            record.insert(QStringLiteral("md5"), md5);
            list.replace(at, record);
        } else {
            QLOG_DEBUG() << "not found, new a record";
            list.append(QJsonObject{{QStringLiteral("languageCode"), code},
                                    {QStringLiteral("languageName"), name},
                                    {QStringLiteral("md5"), md5}});
        }
        content = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
    }
    if (!languagefiles::writeText(path, content))
        return failed();
    QLOG_TRACE() << "update local language file success!";
    return true;
}

// An empty text object is refused, so a reply without data never overwrites a saved texts file.
// The false result also keeps the md5 from being recorded.
bool QUIHelper::saveLanguageTexts(const QString& code, const QJsonObject& texts,
                                  const QString& path) {
    if (texts.isEmpty())
        return false;
    const QString content = QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Indented));
    if (!languagefiles::writeText(path, content)) {
        QLOG_ERROR_STAT("Failed to open file " << path << " for writing.");
        return false;
    }
    QLOG_TRACE() << "File " << path << " written successfully.";
    // Only the language currently configured is reloaded, so the running UI shows the new texts at
    // once while other languages wait until they are chosen.
    if (code == Configurations::get()->appConfig.language)
        LangHelper::loadLangJson(dataRoot() + QStringLiteral("/config/language/"), code);
    return true;
}

QString QUIHelper::readJsonText(const QString& path) {
    return CloudConfigHelper::readJsonFile(path, false);
}

QString QUIHelper::readAppLanguages() {
    return AppLanguageList::read();
}

// Chooses the first non-empty source: the list received from the server in this session, then the
// list file on disk, then the built-in list.
QString QUIHelper::appLanguagesJson() {
    QString text =
        serverLanguages.isEmpty()
            ? readJsonText(dataRoot() + kListFile)
            : QString::fromUtf8(QJsonDocument(serverLanguages).toJson(QJsonDocument::Compact));
    return text.isEmpty() ? builtinAppLanguages() : text;
}

// Reads only the list file on disk, never serverLanguages. For example,
// [{"languageCode":"en"},{"languageCode":"zh"}] gives "en,zh". A missing file or a non-array
// document gives an empty string, and entries without languageCode are skipped.
QString QUIHelper::appLanguageCodes() {
    const QString path = dataRoot() + kListFile;
    const std::optional<QByteArray> bytes = JsonFile::readExisting(path);
    if (!bytes)
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (document.isNull() || !document.isArray()) {
        QLOG_INFO() << "Failed to parse JSON document, or Json is not array" << path;
        return QString();
    }
    QStringList codes;
    for (const QJsonValue& item : document.array()) {
        const QJsonObject entry = item.toObject();
        if (entry.contains(QLatin1String("languageCode")))
            codes << entry.value(QLatin1String("languageCode")).toString();
    }
    return codes.join(QLatin1Char(','));
}
