/*
 * Checks for newer device firmware through either of two backends, keeps the offered image's
 * details, announces the offer, then downloads and verifies the image. A check first waits in a
 * nested event loop, then asks the main client or the vendor driver list. The reply handler writes
 * url, version, title, model and MD5 into members before announce raises the found flag, marks the
 * main window and may emit newVersion. downloadFirmware reads those members, so it needs a
 * successful check first. Each download is tagged with a serial so that callbacks of a stopped or
 * replaced download do nothing.
 */
#include "util/FirmwareUpgradeHelper.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "config/Configurations.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/UpgradeClient.h"
#include "orm/http/HttpClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/MainWindowOps.h"
#include "util/UpgradeDownload.h"
#include "util/UpgradeHelper.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <exception>

namespace {

/// Success only for the text "0" or the number 0; a missing code or another type is none.
bool isSuccessCode(const QJsonValue& code) {
    // A string code must be exactly "0", so "00" or " 0" fails. Any number equal to zero passes. A
    // missing code is neither a string nor a number and fails.
    if (code.isString())
        return code.toString() == QLatin1String("0");
    return code.isDouble() && code.toDouble() == 0;
}

} // namespace

const char* const FirmwareUpgradeHelper::DriverListProduct = "Ulvarn_Quarrow_Drobel_AI_Mouse";

FirmwareUpgradeHelper* FirmwareUpgradeHelper::instance() {
    // Built once on first call, never given a parent and never deleted.
    static FirmwareUpgradeHelper* helper = new FirmwareUpgradeHelper;
    return helper;
}

FirmwareUpgradeHelper::FirmwareUpgradeHelper(QObject* parent) : QObject(parent) {}

FirmwareUpgradeHelper::~FirmwareUpgradeHelper() = default;

QString FirmwareUpgradeHelper::fileMd5(const QString& path) {
    return UpgradeHelper::fileMd5(path);
}

void FirmwareUpgradeHelper::checkFirmware(int model, int version, bool force) {
    QLOG_DEBUG() << "check firmware ....... model :" << model << " version :" << version;
    try {
        // Other events, further checks among them, go on meanwhile.
        QEventLoop pause;
        QTimer::singleShot(CheckDelayMs, &pause, &QEventLoop::quit);
        pause.exec();
        // Only exceptions thrown by this call itself are caught here.
        checkUpdate_main(model, version, force);
    } catch (const std::exception& error) {
        QLOG_FATAL() << "Exception Happen!!" << error.what();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void FirmwareUpgradeHelper::checkUpdate_main(int model, int version, bool force) {
    QLOG_DEBUG() << "checkUpdate_main " << model;
    MainClientV2::instance()
        ->compareFirmwareVersion(model, version)
        ->success([this, model, version, force](const QString& body) {
            onCheckReply(body, model, version, force);
        })
        ->fail([](const QString& text, int) { QLOG_ERROR() << "获取固件版本失败 - " << text; });
}

void FirmwareUpgradeHelper::onCheckReply(const QString& body, int model, int version, bool force) {
    const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
    // The device's current version is kept even when the reply below is a failure or offers
    // nothing.
    m_firmwareVersion = version;
    QLOG_INFO() << "[CheckFirmware] response " << reply;
    const QJsonValue code = reply.value(QStringLiteral("resp_code"));
    QLOG_INFO() << "[CheckFirmware]"
                << "Code:" << code.toVariant().toString()
                << ", Message:" << reply.value(QStringLiteral("resp_msg")).toString();
    if (!isSuccessCode(code))
        return;
    const QJsonValue datas = reply.value(QStringLiteral("datas"));
    // A string in "datas" is only an informational message and means no image is offered.
    if (datas.isString()) {
        QLOG_INFO() << "[CheckFirmware] info: " << datas.toString();
        return;
    }
    if (!datas.isObject())
        return;
    QLOG_INFO() << "[CheckFirmware] 下载新固件...";
    const QJsonObject offer = datas.toObject();
    // Missing keys give empty strings. An empty url later makes downloadFirmware refuse to start.
    m_downloadUrl = offer.value(QStringLiteral("url")).toString();
    m_version = offer.value(QStringLiteral("version")).toString();
    m_title = offer.value(QStringLiteral("title")).toString();
    m_model = model;
    m_expectedMd5 = offer.value(QStringLiteral("md5")).toString();
    QLOG_INFO() << "downloadUrl:" << m_downloadUrl << ", version:" << m_version;
    // These fields replace any earlier offer. A download already running keeps its own hash in
    // m_downloadMd5.
    announce(force);
}

void FirmwareUpgradeHelper::checkDriverUpdate(int model, const QString& version, bool force) {
    UpgradeClient::instance()->requestDriverList(
        QLatin1String(DriverListProduct), version,
        [this, model, force](int code, const QString& message, const QString& offered,
                             const QString& url, const QString& hash) {
            onDriverListReply(code, message, offered, url, hash, model, force);
        });
}

void FirmwareUpgradeHelper::onDriverListReply(int code, const QString& message,
                                              const QString& version, const QString& url,
                                              const QString& hash, int model, bool force) {
    // On failure the previous offer's fields stay as they were.
    if (code != 0) {
        QLOG_ERROR() << "获取固件版本失败 - " << message;
        return;
    }
    m_version = version;
    m_downloadUrl = url;
    // The driver list carries no title, so a title left from an earlier backend offer is dropped.
    m_title.clear();
    m_model = model;
    m_expectedMd5 = hash;
    QLOG_INFO() << "downloadUrl:" << m_downloadUrl << ", version:" << m_version;
    announce(force);
}

void FirmwareUpgradeHelper::announce(bool force) {
    RunEnv::foundFirmware = true;
    // A false return is only logged; the flag is already set and the prompt below still follows
    // its own rule.
    if (!MainWindowOps::invoke(Qt::AutoConnection,
                               [](MainWindowOps& main) { main.showFirmwareUpgrade(1); }))
        QLOG_WARN() << "FirmwareUpgradeHelper: no main window took showFirmwareUpgrade";
    // Example: with ignoreFirmwareUpgrade true and force false, no newVersion goes out, but the
    // flag and the window mark are still set.
    if (!Configurations::get()->appConfig.ignoreFirmwareUpgrade || force)
        emit newVersion(m_version, m_title, QString());
}

void FirmwareUpgradeHelper::downloadFirmware() {
    // A second request during a download is dropped rather than restarting the transfer.
    if (m_downloading) {
        QLOG_DEBUG() << "already downloading";
        return;
    }
    if (m_downloadUrl.isEmpty()) {
        QLOG_ERROR() << "下载地址为空!";
        return;
    }
    auto* interceptor = UpgradeDownload::newClient(m_downloadUrl, &m_downloadClient);
    m_targetFile = UpgradeDownload::targetFile(
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QString::number(m_model), QStringLiteral("firmware"), m_version, m_downloadUrl);
    QLOG_INFO() << "download firmware to filepath:" << m_targetFile;
    m_received = 0;
    m_downloadFailed = false;
    m_downloading = true;
    // The hash is copied now so that a later check, which overwrites m_expectedMd5, cannot change
    // what this file is checked against.
    m_downloadMd5 = m_expectedMd5;

    // Example: the first download runs as 1. stopDownload or the next download moves the counter
    // on, so callbacks still holding 1 return early.
    const quint64 serial = ++m_downloadSerial;
    auto current = [this, serial] { return serial == m_downloadSerial; };
    interceptor->success([this, current](const QString&) {
        if (!current())
            return;
        m_downloading = false;
        QLOG_INFO() << "download firmware success!: size: " << m_received;
    });
    interceptor->fail([this, current](const QString& text, int code) {
        if (!current())
            return;
        m_downloading = false;
        m_downloadFailed = true;
        QLOG_WARN() << "download firmware failed " << text << ",code" << code << " "
                    << TUI::tr("固件下载失败");
        emit messageTip(code);
    });
    // After the file is closed: the check reads it whole.
    interceptor->complete([this, current] {
        if (current())
            verifyFirmware();
    });
    m_downloadClient->download(m_targetFile, [this, current](qint64 total, qint64 chunk) {
        if (!current())
            return;
        // Chunks are summed. With 512 of 1024 bytes received the log shows 0.5; a total of zero or
        // less logs "unknown".
        m_received += chunk;
        QLOG_INFO() << "progress: "
                    << (total > 0 ? QString::number(double(m_received) / double(total))
                                  : QStringLiteral("unknown"));
    });
}

void FirmwareUpgradeHelper::verifyFirmware() {
    if (m_downloadFailed)
        return;
    // An empty expected hash skips the check. The comparison ignores case because the offered hash
    // may be upper-case. An unreadable file yields an empty MD5, which fails against a non-empty
    // hash.
    if (m_downloadMd5.isEmpty() ||
        fileMd5(m_targetFile).compare(m_downloadMd5, Qt::CaseInsensitive) == 0) {
        QLOG_DEBUG() << "Firmware verification passed.";
        emit downloadComplete(m_targetFile, int(m_received));
        return;
    }
    QLOG_DEBUG() << "File " << m_targetFile << " "
                 << "固件校验失败";
    // -1 marks a failed check, apart from the codes the failed download reports.
    emit messageTip(-1);
}

void FirmwareUpgradeHelper::stopDownload() {
    if (!m_downloading || !m_downloadClient)
        return;
    // The aborted download's own failure and completion must change nothing from here on.
    ++m_downloadSerial;
    // The serial is already bumped, so any failure or completion the abort triggers is ignored and
    // cannot report or verify a half-written file.
    m_downloadClient->abort();
    m_downloading = false;
    QFile::remove(m_targetFile);
    // Dropping the client here leaves the next downloadFirmware to create a new one.
    m_downloadClient.reset();
}
