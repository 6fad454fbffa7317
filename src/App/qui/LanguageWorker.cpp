/*
 * Runs web-page language jobs on the worker's own thread. The GUI thread calls addJob, and
 * processQueue takes ready jobs one at a time under the mutex. For each job it checks the reply
 * envelope, flattens the texts and merges them into every target local.js file. A job's md5 is
 * recorded only after all its writes succeed. stop sets the flag and clears the queue before
 * ending the thread.
 */
#include "qui/LanguageWorker.h"

#include "qui/LanguageFiles.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include "JsonHelper.h"
#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>

LanguageWorker::LanguageWorker() {
    m_thread.start(QThread::InheritPriority);
    moveToThread(&m_thread);
}

LanguageWorker::~LanguageWorker() {
    stop();
}

void LanguageWorker::stop() {
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
        m_queue.clear();
    }
    m_thread.quit();
    m_thread.wait();
}

void LanguageWorker::addJob(const LanguageJob& job, const QStringList& targetsForWaiting) {
    QMutexLocker lock(&m_mutex);
    if (!targetsForWaiting.isEmpty()) {
        // The new job is appended after this loop, so it keeps its own targets even when they are
        // empty.
        for (LanguageJob& waiting : m_queue) {
            if (waiting.targets.isEmpty())
                waiting.targets = targetsForWaiting;
        }
    }
    m_queue.append(job);
}

void LanguageWorker::addJob(const QString& code, const QString& name, const QString& md5,
                            const QString& body) {
    LanguageJob job;
    job.languageCode = code;
    job.languageName = name;
    job.md5 = md5;
    job.body = body;
    // This overload gives no targets, so the job waits until a later addJob call passes targets
    // for waiting jobs.
    job.dataRoot = AppHelper::instance()->GetAppDataPath();
    addJob(job);
}

int LanguageWorker::queuedJobs() const {
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

bool LanguageWorker::takeReadyJob(LanguageJob& job) {
    QMutexLocker lock(&m_mutex);
    // A job that does not know its files yet waits, and so do the jobs behind it.
    if (m_stopped || m_queue.isEmpty() || m_queue.first().targets.isEmpty())
        return false;
    job = m_queue.takeFirst();
    return true;
}

void LanguageWorker::processQueue() {
    LanguageJob job;
    while (takeReadyJob(job)) {
        QLOG_TRACE() << "requestLanguage return:" << job.body;
        const QJsonObject reply = Kestle::JsonHelper::Get()->Parse(job.body).object();
        // A failed reply has already been taken from the queue and is dropped; only the jobs
        // behind it stay.
        if (!languagefiles::succeeded(reply)) {
            // The jobs behind it wait for the next job's call.
            QLOG_ERROR_STAT(
                "requestLanguage failed:" << reply.value(QLatin1String("resp_msg")).toString());
            return;
        }
        process(job, reply);
    }
}

void LanguageWorker::process(const LanguageJob& job, const QJsonObject& reply) {
    const QJsonObject texts =
        QUIHelper::flattenTexts(reply.value(QLatin1String("datas")).toObject());
    QLOG_DEBUG() << "lang:" << job.targets;
    AppHelper::mkpath(job.dataRoot + QStringLiteral("/assets/html/device/lang/"));
    if (!writeLocalJs(job.languageCode, texts, job.targets))
        return; // no md5 record: the next list reply fetches the language again
    QUIHelper::recordLanguageMd5(job.dataRoot, QStringLiteral("/config/language/h5_languages.json"),
                                 job.languageCode, job.languageName, job.md5);
}

QByteArray LanguageWorker::localJsText(const QJsonObject& languages) {
    // The text is the variable assignment, a newline, the indented JSON object and a final
    // newline; writeLocalJs reads back everything after the "=".
    return QByteArrayLiteral("var __LOCAL__ =\n") +
           QJsonDocument(languages).toJson(QJsonDocument::Indented) + '\n';
}

namespace {

bool writeLocal(const QString& path, const QJsonObject& languages) {
    if (!languagefiles::writeBytes(path, LanguageWorker::localJsText(languages))) {
        QLOG_ERROR_STAT("Failed to open file " << path << " for writing.");
        return false;
    }
    QLOG_DEBUG() << "File " << path << " written successfully.";
    return true;
}

} // namespace

bool LanguageWorker::writeLocalJs(const QString& code, const QJsonObject& texts,
                                  const QStringList& paths) {
    // Empty texts write nothing and return false, so process records no md5.
    if (texts.isEmpty())
        return false;
    // The whole rest of the file after the variable is its JSON: "." spans lines, so a
    // trailing ";" makes it unreadable and the file is written anew.
    static const QRegularExpression pattern(QStringLiteral("var __LOCAL__ =(.*)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // result turns false if the write for any path fails, but the loop still writes the remaining
    // paths.
    bool result = true;
    for (const QString& path : paths) {
        bool rewrite = false;
        QFile file(path);
        const bool exists = file.exists();
        if (exists && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QString content = QString::fromUtf8(file.readAll());
            file.close();
            const QRegularExpressionMatch match = pattern.match(content);
            if (!match.hasMatch()) {
                QLOG_ERROR_STAT("未找到有效的JSON内容");
                rewrite = true;
            } else {
                const QString json = match.captured(1);
                QLOG_TRACE() << "jsonContent:" << json;
                const QJsonDocument document = Kestle::JsonHelper::Get()->Parse(json);
                if (document.isNull()) {
                    QLOG_ERROR_STAT("解析JSON失败.");
                    rewrite = true;
                } else {
                    // Merges into the existing object: other languages stay and the same code is
                    // replaced. For example, a file holding "en" and "fr", merged with a new "fr",
                    // keeps "en" and the new "fr".
                    QJsonObject languages = document.object();
                    languages.insert(code, texts);
                    if (!writeLocal(path, languages))
                        result = false;
                }
            }
        }
        // A missing file, or one whose content did not match or parse, is replaced by an object
        // holding only this language, so any other languages it held are lost.
        if (!exists || rewrite) {
            QLOG_DEBUG() << "file " << path << ". write a new local.js";
            if (!writeLocal(path, QJsonObject{{code, texts}}))
                result = false;
        }
    }
    return result;
}
