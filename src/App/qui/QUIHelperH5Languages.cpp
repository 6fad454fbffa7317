// QUIHelper's web-page language packs: the list of a device's page languages, and the packs
// handed to the merging worker.
#include "qui/QUIHelper.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/client/LanguageClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "qui/LanguageFiles.h"
#include "qui/LanguageWorker.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include "JsonHelper.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QReadLocker>

#include <memory>

namespace {

// Read relative to the data root and compared by md5, just like the UI language list.
const QString kH5ListFile = QStringLiteral("/config/language/h5_languages.json");

std::unique_ptr<LanguageWorker>& workerSlot() {
    // A function-local static: null until ensureWorker creates the single worker, which is
    // destroyed with the other statics at exit.
    static std::unique_ptr<LanguageWorker> worker;
    return worker;
}

LanguageWorker* ensureWorker() {
    std::unique_ptr<LanguageWorker>& slot = workerSlot();
    if (!slot) {
        slot = std::make_unique<LanguageWorker>();
        LanguageWorker* worker = slot.get();
        // Exit must neither hang on nor destroy a running thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [worker] { worker->stop(); });
    }
    return slot.get();
}

// A page folder name from the product or its tab: one plain segment, or nothing.
bool isSafeSegment(const QString& name) {
    // Only a single plain folder name passes: not empty, not "." or "..", and no slash, backslash
    // or control character. "pump" passes; "a/b" and ".." fail.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

LanguageWorker* QUIHelper::languageWorker() {
    return workerSlot().get();
}

QStringList QUIHelper::currentLanguageTargets() {
    DeviceContext* device = RunEnv::currentDevice;
    if (!device || !device->productInfo)
        return QStringList();
    const QString html = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/assets/html");
    QString url;
    QString deviceText;
    {
        // The lock covers only the reads of the tabs and the name. Just copies leave the block, so
        // no file-system work runs under it.
        QReadLocker lock(&ProductInfo::dataLock());
        const std::vector<DeviceTab>& tabs = device->productInfo->tabs;
        const DeviceTab* chosen = nullptr;
        // The first tab whose id is "device" or empty is chosen; otherwise the first tab is used,
        // and with no tabs the url stays empty.
        for (const DeviceTab& tab : tabs) {
            if (tab.tabId == QLatin1String("device") || tab.tabId.isEmpty()) {
                chosen = &tab;
                break;
            }
        }
        if (!chosen && !tabs.empty())
            chosen = &tabs.front();
        if (chosen)
            url = chosen->url;
        deviceText = device->productInfo->name;
    }
    const QString fallback = html + QStringLiteral("/device/lang/local.js");
    QString deviceFile = fallback;
    // For "./pump/index.html" the folder is "pump", giving html/pump/lang/local.js. A rejected
    // folder keeps html/device/lang/local.js.
    if (url.startsWith(QLatin1String("./"))) {
        const QString rest = url.mid(2);
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? rest : rest.left(slash);
        if (isSafeSegment(folder))
            deviceFile =
                QStringLiteral("%1/%2/%3").arg(html, folder, QStringLiteral("lang/local.js"));
        else
            QLOG_WARN() << "page folder of the tab is not a plain folder name, using device:"
                        << url;
    } else if (isSafeSegment(deviceText) && QDir(html + QLatin1Char('/') + deviceText).exists()) {
        deviceFile =
            QStringLiteral("%1/%2/%3").arg(html, deviceText, QStringLiteral("lang/local.js"));
    }
    // With a current device there are always two targets: the device file first, then the fixed
    // common file.
    return {deviceFile, html + QStringLiteral("/common/lang/local.js")};
}

void QUIHelper::requestH5Languages(int vid, int pid, int model, const QString& uuid) {
    // The files belong to the device whose pages are current now, whatever is current later.
    const QStringList targets = currentLanguageTargets();
    HttpRequest::RawHttpInterceptor* request = nullptr;
    // A non-empty uuid selects the uuid overload; otherwise vid and pid identify the device.
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "QUIHelper::requestH5Languages. uuid:" << uuid << ", model:" << model;
        request = LanguageClient::instance()->requestLanguageList(uuid, model);
    } else {
        QLOG_DEBUG() << "QUIHelper::requestH5Languages. vid:" << vid << ", pid:" << pid
                     << ", model:" << model;
        request = LanguageClient::instance()->requestLanguageList(vid, pid, model);
    }
    request
        ->success([vid, pid, model, uuid, targets](const QString& body) {
            onH5LanguagesReply(body, vid, pid, model, uuid, targets);
        })
        ->fail([](const QString& message, int code) {
            QLOG_ERROR_STAT("requestLanguageList error:" << message << ", code:" << code);
        });
}

void QUIHelper::onH5LanguagesReply(const QString& body, int vid, int pid, int model,
                                   const QString& uuid, const QStringList& targets) {
    const QJsonObject reply = Kestle::JsonHelper::Get()->Parse(body).object();
    if (!languagefiles::succeeded(reply)) {
        QLOG_ERROR() << "requestH5Languages failed:"
                     << reply.value(QLatin1String("resp_msg")).toString();
        return;
    }
    const QString localText = readJsonText(AppHelper::instance()->GetAppDataPath() + kH5ListFile);
    const QJsonArray local = QJsonDocument::fromJson(localText.toUtf8()).array();
    for (const QJsonValue& item : reply.value(QLatin1String("datas")).toArray()) {
        const QJsonObject record = item.toObject();
        const QString code = languagefiles::text(record, "languageCode");
        const QString name = languagefiles::text(record, "languageName");
        const QString md5 = languagefiles::text(record, "md5");
        const int at = languagefiles::indexOfCode(local, code);
        // Languages whose md5 matches the local h5 list are skipped, so only changed or new packs
        // are requested.
        if (at >= 0 && languagefiles::text(local.at(at).toObject(), "md5") == md5)
            continue;
        requestH5Language(vid, pid, model, code, name, md5, uuid, targets);
    }
}

void QUIHelper::requestH5Language(int vid, int pid, int model, const QString& code,
                                  const QString& name, const QString& md5, const QString& uuid,
                                  const QStringList& targets) {
    // The same filename check as for UI languages, applied before any request goes out.
    if (!isSafeLanguageCode(code)) {
        QLOG_ERROR() << "refused page language code, not a safe file name:" << code;
        return;
    }
    HttpRequest::RawHttpInterceptor* request =
        !uuid.isEmpty() ? LanguageClient::instance()->requestLanguage(uuid, model, code)
                        : LanguageClient::instance()->requestLanguage(vid, pid, model, code);
    request
        ->success([code, name, md5, targets](const QString& body) {
            onH5LanguageReply(body, code, name, md5, targets);
        })
        ->fail([](const QString& message, int errorCode) {
            QLOG_ERROR_STAT("requestH5LanguageList error:" << message << ", code:" << errorCode);
        });
}

void QUIHelper::onH5LanguageReply(const QString& body, const QString& code, const QString& name,
                                  const QString& md5, const QStringList& targets) {
    // The worker is created lazily on the first pack reply, so languageWorker() stays null until
    // then.
    LanguageWorker* worker = ensureWorker();
    // A job whose list request went out without a current device takes the files of the device
    // current now; so do the jobs still waiting.
    const QStringList now = currentLanguageTargets();
    LanguageJob job;
    job.languageCode = code;
    job.languageName = name;
    job.md5 = md5;
    job.body = body;
    job.targets = targets.isEmpty() ? now : targets;
    // The data root is read now, at reply time, not when the request was sent.
    job.dataRoot = AppHelper::instance()->GetAppDataPath();
    worker->addJob(job, now);
    // The call is looked up by name and queued: processQueue must stay invokable under that exact
    // name, and it runs from the worker's thread event loop after this handler returns.
    QMetaObject::invokeMethod(worker, "processQueue", Qt::QueuedConnection);
}
