// The edition's driver-list check of UpgradeHelper and the web-package check of a device page.

#include "util/UpgradeHelper.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/client/UpgradeClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/Notices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

// Product name sent with every driver-list request.
const char* const UpgradeHelper::DriverListProduct = "Ulvarn_Quarrow_Windows";

void UpgradeHelper::checkDriverUpdate(bool silent, bool useIgnoreList) {
    // The driver list compares versions without their dots.
    QString version = currentVersion();
    // Version 1.2.3 is sent as 123.
    version.remove(QLatin1Char('.'));
    UpgradeClient::instance()->requestDriverList(
        QLatin1String(DriverListProduct), version,
        [this, silent, useIgnoreList](int code, const QString& message, const QString& offered,
                                      const QString& url, const QString& hash) {
            // The reply is handled by this helper with the caller's silent and ignore-list flags.
            onDriverListReply(code, message, offered, url, hash, silent, useIgnoreList);
        });
}

void UpgradeHelper::onDriverListReply(int code, const QString& message, const QString& version,
                                      const QString& url, const QString& hash, bool silent,
                                      bool useIgnoreList) {
    Q_UNUSED(message);
    // Any nonzero code is treated as nothing to install, and only a check that is not silent tells
    // the user.
    if (code != 0) {
        if (!silent)
            notices::toast(
                1,
                LangHelper::getUIString(QStringLiteral("i18n_no_need_update"),
                                        QStringLiteral("当前版本已经是最新的，不需要更新")),
                2000);
        return;
    }
    // The ignore setting holds bracketed versions, so 1.2.4 is skipped when the setting contains
    // [1.2.4]; the brackets stop 1.2 from matching inside 1.2.4.
    if (useIgnoreList && Configurations::get()->appConfig.ignoreVersions().contains(
                             QLatin1Char('[') + version + QLatin1Char(']')))
        return;
    // Stored before the signal, so slots that react to newVersion find the version, URL and hash
    // already in place.
    m_version = version;
    m_downloadUrl = url;
    // The list's hash is the installer's expected MD5, checked as for the backend's offers.
    m_installerMd5 = hash;
    emit newVersion(version, false, version, QString());
}

void UpgradeHelper::checkH5Update(int vendorId, int productId, int model, const QString& packageKey,
                                  const QString& currentVersion) {
    UpgradeClient::instance()
        ->checkH5Update(vendorId, productId, model)
        ->success([this, packageKey, currentVersion](const QString& body) {
            onH5UpdateReply(body, packageKey, currentVersion);
        });
}

void UpgradeHelper::onH5UpdateReply(const QString& body, const QString& packageKey,
                                    const QString& currentVersion) {
    const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
    // A body that is not a JSON object gives an empty object, so the code falls back to -1 and
    // nothing more happens.
    const int code = reply.value(QStringLiteral("resp_code")).toInt(-1);
    QLOG_INFO() << "[CheckH5Update]"
                << "Code:" << code
                << ", Message:" << reply.value(QStringLiteral("resp_msg")).toString();
    if (code != 0)
        return;
    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    // JSON object keys are unique, so at most one entry matches.
    for (auto it = datas.begin(); it != datas.end(); ++it) {
        if (it.key() != packageKey)
            continue;
        const QJsonObject entry = it.value().toObject();
        const QString url = entry.value(QStringLiteral("url")).toString();
        const QString version = entry.value(QStringLiteral("version")).toString();
        QLOG_INFO() << "downloadUrl:" << url << ", version:" << version;
        const QVersionNumber current = QVersionNumber::fromString(currentVersion);
        const QVersionNumber offered = QVersionNumber::fromString(version);
        // Versions are compared numerically by segment, so 1.10.0 beats 1.9.2. A version that does
        // not start with a number parses to no segments and blocks the download.
        if (current.segmentCount() > 0 && offered.segmentCount() > 0 && offered > current)
            downloadH5(url);
    }
}

void UpgradeHelper::downloadH5(const QString& url) {
    QLOG_DEBUG() << "UpgradeHelper::downloadH5:" << url;
}
