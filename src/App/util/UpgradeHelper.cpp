/*
 * Runs the update checks and downloads of the shared UpgradeHelper. checkUpdate first asks the
 * update client for a full installer ("DesktopFull"). A reply with resp_code 0 and a non-empty
 * datas object stores url, version, title and md5 and emits newVersion. Any other reply leads to a
 * second request for an upgrade package ("DesktopUpgrade"), which is downloaded at once when one
 * is offered. Both kinds of download go through startDownload, which ties every callback to a
 * serial number so that a stopped or replaced download changes no state. A finished installer is
 * checked against its MD5 and announced with downloadComplete; a finished package goes to
 * handlePackage after a delay.
 */
#include "util/UpgradeHelper.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "logic/client/UpgradeClient.h"
#include "orm/http/HttpClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/Notices.h"
#include "util/UpgradeDownload.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVersionNumber>

#include <exception>

namespace {

// The duration passed to every toast in this file.
constexpr int kNoticeMs = 2000;

/// The reply's envelope: "resp_code" counts only as a number.
struct CheckReply {
    // Stays -1 when the body is not JSON or has no numeric resp_code, so offers() is false for
    // such a reply.
    int code = -1;
    QString message;
    QJsonObject datas;

    explicit CheckReply(const QString& body) {
        const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
        // A resp_code sent as the string "0" is not a number and also reads as -1.
        code = reply.value(QStringLiteral("resp_code")).toInt(-1);
        message = reply.value(QStringLiteral("resp_msg")).toString();
        datas = reply.value(QStringLiteral("datas")).toObject();
    }
    // An offer needs both a zero code and a non-empty datas object; a reply such as
    // {"resp_code":0,"datas":{}} counts as no offer.
    bool offers() const { return code == 0 && !datas.isEmpty(); }
};

void upToDateNotice() {
    notices::toast(1,
                   LangHelper::getUIString(QStringLiteral("i18n_no_need_update"),
                                           QStringLiteral("当前版本已经是最新的，不需要更新")),
                   kNoticeMs);
}

// With no configured server the reason is dropped. Otherwise the trimmed reason is appended, so "
// timeout " gives the failure text followed by ": timeout"; a reason of only blanks adds nothing.
void checkFailedNotice(bool configured, const QString& reason) {
    QString text;
    if (!configured) {
        text = LangHelper::getUIString(QStringLiteral("i18n_update_server_not_configured"),
                                       QStringLiteral("未配置更新服务器, 无法检查更新"));
    } else {
        text = LangHelper::getUIString(QStringLiteral("i18n_check_update_failed"),
                                       QStringLiteral("检查更新失败"));
        if (!reason.trimmed().isEmpty())
            text += QStringLiteral(": ") + reason.trimmed();
    }
    notices::toast(2, text, kNoticeMs);
}

} // namespace

const char* const UpgradeHelper::UpdateServiceName = "ombry.ai.upgradeservice";

// A function-local static, so it is built once on the first call, and C++ makes that first
// construction thread-safe.
UpgradeHelper* UpgradeHelper::instance() {
    static UpgradeHelper helper;
    return &helper;
}

UpgradeHelper::UpgradeHelper() {
    // Version questions come from any thread; the downloads' timers need the GUI thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Only when a QCoreApplication exists: a helper made before it stays on the thread that
        // made it.
        if (thread() != app->thread())
            moveToThread(app->thread());
    }
}

UpgradeHelper::~UpgradeHelper() = default;

// "2.1.0\n" against "2.0.5" gives "2.1.0". An empty or unparsable file gives a null version and so
// the application version, and an equal version such as "2.0.5" against "2.0.5" also returns the
// application version.
QString UpgradeHelper::newerVersion(const QString& fileText, const QString& applicationVersion) {
    const QString fileVersionText = fileText.trimmed();
    const QVersionNumber fileVersion = QVersionNumber::fromString(fileVersionText);
    if (!fileVersion.isNull() && fileVersion > QVersionNumber::fromString(applicationVersion))
        return fileVersionText;
    return applicationVersion;
}

QString UpgradeHelper::currentVersion() const {
    // An update that only replaced configuration files records its version here.
    QFile file(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/VERSION"));
    QString fileText;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        fileText = QString::fromUtf8(file.readAll());
    return newerVersion(fileText, QCoreApplication::applicationVersion());
}

// While a download runs, no request is sent at all. Exceptions thrown while the request is being
// set up are logged and swallowed, so callers never see them.
void UpgradeHelper::checkUpdate(bool silent, bool useIgnoreList) {
    if (m_downloading) {
        QLOG_INFO() << "正在下载中";
        if (!silent)
            notices::toast(1, TNotify::tr("已有下载任务"), kNoticeMs);
        return;
    }
    try {
        checkFullUpdate(silent, useIgnoreList);
    } catch (const std::exception& error) {
        QLOG_FATAL() << "Exception Happen!!" << error.what();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void UpgradeHelper::checkFullUpdate(bool silent, bool useIgnoreList) {
    // Read before the request: the base is empty when no update server is configured.
    const bool configured = !AppHelper::apiBaseUrl().isEmpty();
    // The replies arrive through callbacks after this returns. On success the reply goes to
    // onCheckUpdateReply; on failure only the log and, when not silent, a notice record it.
    UpgradeClient::instance()
        ->checkUpdate(currentVersion(), QStringLiteral("DesktopFull"))
        ->success([this, silent, useIgnoreList](const QString& body) {
            onCheckUpdateReply(body, silent, useIgnoreList);
        })
        ->fail([silent, configured](const QString& text, int code) {
            QLOG_WARN() << "[CheckUpdate] failed:" << code << text;
            // The user asked: a check that could not be made must say so and why.
            if (!silent)
                checkFailedNotice(configured, text);
        });
}

// An offered installer ends the check here. The package request further down is made only when no
// installer is offered.
void UpgradeHelper::onCheckUpdateReply(const QString& body, bool silent, bool useIgnoreList) {
    const CheckReply reply(body);
    QLOG_INFO() << "[CheckUpdate]"
                << "Code:" << reply.code << ", Message:" << reply.message;
    if (reply.offers()) {
        const QJsonObject& datas = reply.datas;
        m_downloadUrl = datas.value(QStringLiteral("url")).toString();
        m_version = datas.value(QStringLiteral("version")).toString();
        m_title = datas.value(QStringLiteral("title")).toString();
        // The installer download checks it before it reports the file.
        m_installerMd5 = datas.value(QStringLiteral("md5")).toString();
        const bool mandatory = datas.value(QStringLiteral("is_mandatory")).toBool();
        const QString content = datas.value(QStringLiteral("remark")).toString();
        QLOG_INFO() << "downloadUrl:" << m_downloadUrl << ", version:" << m_version;
        // The offer's fields are already stored before this test, so an ignored version still sets
        // what downloadUpdate would fetch. The test looks for the bracketed version, for example
        // "[2.1.0]" for version 2.1.0.
        if (useIgnoreList && Configurations::get()->appConfig.ignoreVersions().contains(
                                 QLatin1Char('[') + m_version + QLatin1Char(']')))
            return;
        emit newVersion(m_version, mandatory, m_title, content);
        return;
    }
    if (!silent)
        upToDateNotice();
    // Sent even on a silent check, and with no fail handler: a failed package request leaves no
    // trace beyond the client's own handling.
    UpgradeClient::instance()
        ->checkUpdate(currentVersion(), QStringLiteral("DesktopUpgrade"))
        ->success([this](const QString& text) { onDesktopUpgradeReply(text); });
}

void UpgradeHelper::onDesktopUpgradeReply(const QString& body) {
    const CheckReply reply(body);
    QLOG_INFO() << "[CheckUpdate for DesktopUpgrade]"
                << "Code:" << reply.code << ", Message:" << reply.message;
    if (!reply.offers())
        return;
    // These overwrite the installer fields, so downloadUrl() and version() from now on describe
    // the package.
    m_downloadUrl = reply.datas.value(QStringLiteral("url")).toString();
    m_version = reply.datas.value(QStringLiteral("version")).toString();
    m_title = reply.datas.value(QStringLiteral("title")).toString();
    const QString md5 = reply.datas.value(QStringLiteral("md5")).toString();
    // The address no longer names the installer whose digest was offered with it.
    m_installerMd5.clear();
    QLOG_INFO() << "downloadUrl:" << m_downloadUrl << ", version:" << m_version;
    // The package download receives its own MD5 here, because m_installerMd5 was just cleared.
    download(m_version, md5);
}

// Refused while another download runs or before any offer has set an address.
void UpgradeHelper::download(const QString& version, const QString& md5) {
    if (m_downloading) {
        QLOG_INFO() << "正在下载中";
        return;
    }
    if (m_downloadUrl.isEmpty()) {
        QLOG_WARN() << "下载地址为空!";
        return;
    }
    startDownload(DownloadKind::Package,
                  AppHelper::instance()->GetAppDataPath() + QStringLiteral("/Cache"), version, md5);
}

void UpgradeHelper::downloadUpdate() {
    if (m_downloading) {
        QLOG_WARN() << "正在下载中";
        return;
    }
    if (m_downloadUrl.isEmpty()) {
        QLOG_ERROR() << "下载地址为空!";
        return;
    }
    // The user's installer download uses the stored offer and its digest, which may be empty; an
    // empty digest means finishInstaller skips the check.
    startDownload(DownloadKind::Installer,
                  QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), m_version,
                  m_installerMd5);
}

// Resets the progress count and marks a download as running before any callback can fire.
// m_targetFile names the file that stopDownload deletes and that onPackageDownloaded reads.
void UpgradeHelper::startDownload(DownloadKind kind, const QString& folder, const QString& version,
                                  const QString& md5) {
    auto* interceptor = UpgradeDownload::newClient(m_downloadUrl, &m_downloadClient);
    m_targetFile = UpgradeDownload::targetFile(folder, QCoreApplication::applicationName(),
                                               QStringLiteral("win"), version, m_downloadUrl);
    QLOG_INFO() << "filepath:" << m_targetFile;
    m_received = 0;
    m_downloading = true;

    // Each callback belongs to this download alone: what it needs travels with it.
    const quint64 serial = ++m_downloadSerial;
    const QString path = m_targetFile;
    // Shared between the success and complete callbacks: complete acts only after success has set
    // it, so a failed download is never handled as finished.
    auto succeeded = std::make_shared<bool>(false);
    auto current = [this, serial] { return serial == m_downloadSerial; };

    interceptor->success([this, current, succeeded](const QString&) {
        if (!current())
            return;
        m_downloading = false;
        *succeeded = true;
        QLOG_INFO() << "下载完成";
    });
    interceptor->fail([this, current](const QString& text, int code) {
        if (!current())
            return;
        m_downloading = false;
        QLOG_WARN() << "下载失败:" << text << ",code" << code;
    });
    // The file is closed only after the success step: the package and the installer check
    // read it from here on.
    interceptor->complete([this, current, succeeded, kind, path, version, md5] {
        if (!current() || !*succeeded)
            return;
        // Installers are verified at once. Packages are handled after PackageHandlingDelayMs, and
        // the timer runs in this object's context, so it is dropped if the helper is gone.
        if (kind == DownloadKind::Installer) {
            finishInstaller(path, md5);
            return;
        }
        QTimer::singleShot(PackageHandlingDelayMs, this,
                           [this, path, version, md5] { handlePackage(path, version, md5); });
    });
    // Each call adds its chunk to m_received, the running total for this download.
    m_downloadClient->download(m_targetFile, [this, current, kind](qint64 total, qint64 chunk) {
        if (!current())
            return;
        m_received += chunk;
        QLOG_INFO() << QStringLiteral("%1 %2, ").arg(QStringLiteral("total")).arg(total) +
                           QStringLiteral("%1 %2, ").arg(QStringLiteral("size")).arg(m_received);
        // Without a Content-Length there is no fraction to report.
        if (kind == DownloadKind::Installer && total > 0)
            emit downloadProgress(double(m_received) / double(total));
    });
}

void UpgradeHelper::finishInstaller(const QString& path, const QString& md5) {
    // The comparison ignores case, since fileMd5 gives lower-case hex while an offer may send
    // upper case. On a mismatch the file is deleted and no signal is emitted.
    if (!md5.isEmpty() && fileMd5(path).compare(md5, Qt::CaseInsensitive) != 0) {
        QFile::remove(path);
        QLOG_WARN() << "下载失败:"
                    << "MD5 mismatch of" << path << ",code" << -1;
        return;
    }
    emit downloadComplete(path);
}

void UpgradeHelper::stopDownload() {
    if (!m_downloading || !m_downloadClient)
        return;
    // The aborted download's own failure report must change nothing from here on.
    ++m_downloadSerial;
    m_downloadClient->abort();
    m_downloading = false;
    // m_targetFile is removed even if only part of it was written.
    QFile::remove(m_targetFile);
    emit downloadStop(TNotify::tr("下载已终止"));
    // The client is released last. The next startDownload creates a new one.
    m_downloadClient.reset();
}
