#include "Handle_Operation.h"
#include "util/CompactJson.h"

#include "GuiThread.h"
#include "IDialogProvider.h"
#include "IDistributor.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceTab.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "systems/DesktopLauncher.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/LocalSocketHelper.h"
#include "util/LogStat.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace {
using Params = Handle_Operation::Params;

// One registration row: runOnMainThread is handed unchanged to registerQuery, and a null body
// makes the constructor register a handler that answers an untouched RestfulResult carrying only
// the query name.
struct QueryRow {
    const char* name;
    const char* description;
    bool runOnMainThread;
    RestfulResult (*body)(Params*);
};

// Registration order and descriptions as "apiList" shows them. Rows without a body answer the
// untouched record until their work is part of this program.
const QueryRow kQueries[] = {
    {"operation/openDialog", "打开对话框并获取结果", true, &Handle_Operation::openDialog},
    {"operation/oneKeyOpenFile", "一键开文件", true, &Handle_Operation::oneKeyOpenFile},
    {"operation/openPath", "打开文件目录", true, &Handle_Operation::openPath},
    {"operation/recordPath", "获取录音文件目录", true, &Handle_Operation::recordPath},
    {"operation/setRecordPath", "设置录音文件目录", true, &Handle_Operation::setRecordPath},
    {"operation/openRecordPath", "打开录音文件目录", true, &Handle_Operation::openRecordPath},
    {"operation/oneKeyDetect", "一键检测", true, &Handle_OperationDetect::oneKeyDetect},
    {"operation/shortcutKey", "获取快捷键", true, &Handle_Operation::shortcutKey},
    {"operation/btnSearchDevice", "搜寻设备", true, &Handle_Operation::btnSearchDevice},
    {"operation/upgradeFirmware", "升级固件", true, &Handle_Operation::upgradeFirmware},
    {"operation/findFirmware", "本地升级固件", false, &Handle_Operation::findFirmware},
    {"operation/checkStatusList", "状态列表", false, &Handle_OperationDetect::checkStatusList},
    {"operation/checkUpdate", "检查更新", true, &Handle_Operation::checkUpdate},
    {"operation/aiPageList", "获取Ai功能页", false, &Handle_Operation::aiPageList},
    {"operation/setAiPageList", "设置Ai功能页", false, &Handle_Operation::setAiPageList},
    {"operation/openSeltra", "打开Seltra", false, &Handle_Operation::openSeltra},
    {"operation/openSettings", "打开设置", true, &Handle_Operation::openSettings},
    {"operation/setNeedRecord", "开启录音", true, &Handle_Operation::setNeedRecord},
    {"operation/getNeedRecord", "开启录音", true, &Handle_Operation::getNeedRecord},
    {"operation/refreshPage", "页面刷新", true, &Handle_Operation::refreshPage},
};

// Guards folderOpener(). As function-local statics, both are built on first use, so their
// construction does not depend on the order of static initialisation.
QMutex& openerLock() {
    static QMutex lock;
    return lock;
}

Handle_Operation::FolderOpener& folderOpener() {
    static Handle_Operation::FolderOpener opener;
    return opener;
}

// The opener is copied under the lock and called after the lock is released, so a slow opener, or
// one that calls setFolderOpener, does not hold or re-enter the mutex. An empty opener means the
// desktop launcher is used.
bool openFolder(const QString& folder) {
    Handle_Operation::FolderOpener opener;
    {
        QMutexLocker locker(&openerLock());
        opener = folderOpener();
    }
    if (opener) {
        return opener(folder);
    }
    // The launcher, not QDesktopServices: that answers only whether its handler was called,
    // and the page is told when no file manager started.
    return DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(folder));
}

using jsontext::compact;

// Builds the compact answer {"path": path} that the dialog and record-path queries share.
QString pathPayload(const QString& path) {
    return compact(QJsonObject{{"path", path}});
}

// Yields null when there is no current device, or when its setting is not a MouseSetting, because
// dynamic_cast returns null for the wrong type.
MouseSetting* currentMouseSetting() {
    DeviceContext* context = RunEnv::currentDevice;
    return context ? dynamic_cast<MouseSetting*>(context->setting) : nullptr;
}

// Yields 0 when there is no device context or no device object, so tabs stored for model 0 would
// match that case.
int currentModel() {
    DeviceContext* context = RunEnv::currentDevice;
    return context && context->device ? context->device->modelCode() : 0;
}

const ProductInfo* currentProduct() {
    DeviceContext* context = RunEnv::currentDevice;
    return context ? context->productInfo : nullptr;
}

// The office program's client: made once on the GUI thread, kept for the whole run.
QPointer<LocalSocketHelper>& officeClient() {
    // The QPointer becomes null if the helper is destroyed, so openSeltra creates a new one on the
    // next call.
    static QPointer<LocalSocketHelper> client;
    return client;
}

/// Held while a query's modal dialog is open. The dialog's own event loop serves further
/// queries: one more dialog query must not stack a second dialog over it (each would hold its
/// caller until all are closed), so it gets the busy answer instead.
class DialogSlot {
public:
    // exchange returns the previous flag, so only the first of two overlapping slots sees false
    // and holds the slot.
    DialogSlot() : m_held(!openFlag().exchange(true)) {}
    // Only the holder clears the flag; a refused slot going out of scope must not release the
    // dialog still open.
    ~DialogSlot() {
        if (m_held)
            openFlag() = false;
    }
    DialogSlot(const DialogSlot&) = delete;
    DialogSlot& operator=(const DialogSlot&) = delete;

    /// False when another dialog query holds the slot; result then carries the busy answer.
    bool take(RestfulResult& result) const {
        if (!m_held)
            result.error(1, LangHelper::getUIString(QStringLiteral("i18n_dialog_open"),
                                                    QStringLiteral("已有对话框打开, 请先关闭它")));
        return m_held;
    }

private:
    static std::atomic<bool>& openFlag() {
        static std::atomic<bool> open{false};
        return open;
    }
    const bool m_held;
};

// Its constructor runs during static initialisation and registers every row of kQueries.
Handle_Operation handleOperation;
} // namespace

Handle_Operation::Handle_Operation() {
    IDistributor& distributor = IDistributor::instance();
    for (const QueryRow& row : kQueries) {
        const QString name = QString::fromUtf8(row.name);
        IDistributor::Handler handler;
        if (row.body) {
            RestfulResult (*body)(Params*) = row.body;
            // The function pointer is copied into the lambda; the unused first argument of the
            // handler signature is ignored.
            handler = [body](QList<QVariant>*, Params* params) { return body(params); };
        } else {
            handler = [name](QList<QVariant>*, Params*) { return RestfulResult(name); };
        }
        distributor.registerQuery(name, QString::fromUtf8(row.description), handler,
                                  row.runOnMainThread);
    }
}

void Handle_Operation::setFolderOpener(FolderOpener opener) {
    QMutexLocker locker(&openerLock());
    folderOpener() = std::move(opener);
}

// A missing type is rejected before any dialog opens; the body then picks a dialog by type.
RestfulResult Handle_Operation::openDialog(Params* params) {
    RestfulResult result(QStringLiteral("operation/openDialog"));
    if (!params || !params->contains(QStringLiteral("type"))) {
        result.error(1, QStringLiteral("参数传入错误, 请传入type"));
        return result;
    }
    const QString type = params->value(QStringLiteral("type")).toString();
    QString path;
    // The slot is built for every type but taken only for "file" and "folder". Any other type
    // answers success with {"path":""}, and a cancelled dialog also answers success with an empty
    // path.
    const DialogSlot slot;
    if ((type == QLatin1String("file") || type == QLatin1String("folder")) && !slot.take(result))
        return result;
    if (type == QLatin1String("file")) {
        path = IDialogProvider::current()->openFile(LangHelper::getUIString(
            QStringLiteral("xzwjhzcx"), QStringLiteral("选择文件或者程序")));
    } else if (type == QLatin1String("folder")) {
        path = IDialogProvider::current()->openFolder(
            LangHelper::getUIString(QStringLiteral("xzml"), QStringLiteral("选择目录")), QString());
    }
    result.success(QStringLiteral("成功获取"), pathPayload(path));
    return result;
}

// Unlike openDialog, an empty path counts as a cancel. A chosen path is stored as fileLocation
// only when the current setting is a MouseSetting, and it is returned either way.
RestfulResult Handle_Operation::oneKeyOpenFile(Params*) {
    RestfulResult result(QStringLiteral("operation/oneKeyOpenFile"));
    const DialogSlot slot;
    if (!slot.take(result))
        return result;
    const QString path = IDialogProvider::current()->openFile(
        LangHelper::getUIString(QStringLiteral("xzwjhzcx"), QStringLiteral("选择文件或者程序")));
    if (path.isEmpty()) {
        result.error(1, QStringLiteral("操作取消!"));
        return result;
    }
    if (MouseSetting* setting = currentMouseSetting()) {
        setting->setValue(QStringLiteral("fileLocation"), path);
    }
    result.success(QStringLiteral("成功获取"), pathPayload(path));
    return result;
}

// A folder opens as itself, an existing file opens its containing folder, and an empty or
// nonexistent path fails. Example: an existing /a/b.txt opens /a. Every failure, including the
// opener's, is logged and answered as a cancel.
RestfulResult Handle_Operation::openFolderOf(const QString& request, const QString& path) {
    RestfulResult result(request);
    const QFileInfo info(path);
    QString folder;
    // A file manager handed a file would open it with its program; only folders are opened.
    if (!path.isEmpty() && info.isDir()) {
        folder = info.absoluteFilePath();
    } else if (!path.isEmpty() && info.isFile()) {
        folder = info.absolutePath();
    }
    if (folder.isEmpty() || !openFolder(folder)) {
        QLOG_ERROR_STAT(qPrintable(QStringLiteral("目录打开失败 ") + path));
        result.error(1, QStringLiteral("操作取消!"));
        return result;
    }
    result.success(QStringLiteral("成功获取"));
    return result;
}

RestfulResult Handle_Operation::openPath(Params* params) {
    if (!params || !params->contains(QStringLiteral("path"))) {
        RestfulResult result(QStringLiteral("operation/openPath"));
        result.error(1, QStringLiteral("参数传入错误, 请传入path"));
        return result;
    }
    return openFolderOf(QStringLiteral("operation/openPath"),
                        params->value(QStringLiteral("path")).toString());
}

RestfulResult Handle_Operation::recordPath(Params*) {
    RestfulResult result(QStringLiteral("operation/recordPath"));
    result.success(QStringLiteral("成功获取"),
                   pathPayload(Configurations::get()->appConfig.defaultRecordPath));
    return result;
}

// The slot lives in an inner scope, so it is released as soon as the dialog returns, before the
// configuration is written. The dialog starts at the current record folder only if that folder
// still exists.
RestfulResult Handle_Operation::setRecordPath(Params*) {
    RestfulResult result(QStringLiteral("operation/setRecordPath"));
    const QString current = Configurations::get()->appConfig.defaultRecordPath;
    QString folder;
    {
        const DialogSlot slot;
        if (!slot.take(result))
            return result;
        folder = IDialogProvider::current()->openFolder(
            LangHelper::getUIString(QStringLiteral("xzml"), QStringLiteral("选择目录")),
            QFileInfo(current).isDir() ? current : QString());
    }
    if (folder.isEmpty()) {
        result.error(1, QStringLiteral("操作取消!"));
        return result;
    }
    Configurations::get()->appConfig.setDefaultRecordPath(folder);
    result.success(QStringLiteral("成功获取"), pathPayload(folder));
    return result;
}

RestfulResult Handle_Operation::openRecordPath(Params*) {
    return openFolderOf(QStringLiteral("operation/openRecordPath"),
                        Configurations::get()->appConfig.defaultRecordPath);
}

// hasPreset depends only on settingValue; when settingValue is present but settingName is missing,
// the name passes as an empty string. The shortcut buttons are shown only when a product record
// exists and sets showShortcutkeyBtn.
RestfulResult Handle_Operation::shortcutKey(Params* params) {
    RestfulResult result(QStringLiteral("operation/shortcutKey"));
    const ProductInfo* product = currentProduct();
    const bool showButtons = product && product->showShortcutkeyBtn;
    const bool hasPreset = params && params->contains(QStringLiteral("settingValue"));
    const QString name =
        hasPreset ? params->value(QStringLiteral("settingName")).toString() : QString();
    const QString value =
        hasPreset ? params->value(QStringLiteral("settingValue")).toString() : QString();
    QString chosen;
    const DialogSlot slot;
    if (!slot.take(result))
        return result;
    if (!IDialogProvider::current()->pickShortcut(showButtons, hasPreset, name, value, chosen)) {
        result.error(1, LangHelper::getUIString(QStringLiteral("i18n_cancelSetting"),
                                                QStringLiteral("取消设置")));
        return result;
    }
    result.success(QStringLiteral("设置成功"), compact(QJsonObject{{"shortcutKey", chosen}}));
    return result;
}

// Reads the atomic flag without waiting; this row is registered off the main thread.
RestfulResult Handle_Operation::findFirmware(Params*) {
    RestfulResult result(QStringLiteral("operation/findFirmware"));
    result.success(QStringLiteral("设置成功"),
                   compact(QJsonObject{{"foundFirmware", RunEnv::foundFirmware.load()}}));
    return result;
}

RestfulResult Handle_Operation::checkUpdate(Params*) {
    RestfulResult result(QStringLiteral("operation/checkUpdate"));
    UpgradeHelper::instance()->checkUpdate(false, false);
    result.success(QString());
    return result;
}

// The stored JSON is used only when it parses, is a non-empty object, and has a tabModel equal to
// model. toVariant().toInt() lets both 5 and "5" match model 5. The answer is the product tabs
// after the first whose url is not stored, followed by the stored tabs in their stored order.
// Example: product [home, A, B] and stored [B, C] give [A, B, C]; a different model gives [A, B].
QJsonArray Handle_Operation::mergeTabs(const std::vector<DeviceTab>& productTabs,
                                       const QString& storedText, int model) {
    std::vector<DeviceTab> stored;
    if (!storedText.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(storedText.toUtf8(), &error);
        const QJsonObject object = document.object();
        if (error.error == QJsonParseError::NoError && !object.isEmpty() &&
            object.value(QStringLiteral("tabModel")).toVariant().toInt() == model) {
            for (const QJsonValue& value : object.value(QStringLiteral("tabArr")).toArray()) {
                stored.push_back(DeviceTab::fromJson(value.toObject()));
            }
        }
    }
    QSet<QString> storedUrls;
    for (const DeviceTab& tab : stored) {
        storedUrls.insert(tab.url);
    }
    QJsonArray answer;
    for (std::size_t i = 1; i < productTabs.size(); ++i) {
        if (!storedUrls.contains(productTabs[i].url)) {
            answer.append(productTabs[i].toStoredJson());
        }
    }
    for (const DeviceTab& tab : stored) {
        answer.append(tab.toStoredJson());
    }
    return answer;
}

// Keeps only JSON objects whose url equals the url of one of the product's tabs, the first tab
// included, and keeps them in the received order. Anything else, non-objects included, is logged
// and dropped.
QJsonArray Handle_Operation::productTabsOnly(const QJsonArray& received,
                                             const std::vector<DeviceTab>& productTabs) {
    QSet<QString> known;
    for (const DeviceTab& tab : productTabs) {
        known.insert(tab.url);
    }
    QJsonArray kept;
    for (const QJsonValue& value : received) {
        const QString url = value.toObject().value(QStringLiteral("url")).toString();
        if (value.isObject() && known.contains(url)) {
            kept.append(value);
        } else {
            // Stored tabs are loaded into views that carry the native bridge.
            QLOG_WARN() << "Dropped a page tab that is not the product's:" << url;
        }
    }
    return kept;
}

RestfulResult Handle_Operation::aiPageList(Params*) {
    RestfulResult result(QStringLiteral("operation/aiPageList"));
    bool found = false;
    QJsonArray answer;
    // The context and its record belong to the GUI thread.
    runOnGuiThread([&]() {
        DeviceContext* context = RunEnv::currentDevice;
        if (!context) {
            return;
        }
        found = true;
        const std::vector<DeviceTab> productTabs =
            context->productInfo ? context->productInfo->tabs : std::vector<DeviceTab>();
        MouseSetting* setting = currentMouseSetting();
        answer = mergeTabs(productTabs, setting ? setting->mTab_info : QString(), currentModel());
    });
    // No current device is answered with the cancel error. A device without a MouseSetting still
    // succeeds, with only the product tabs.
    if (!found) {
        result.error(1, QStringLiteral("操作取消!"));
        return result;
    }
    result.success(QStringLiteral("成功"), compact(answer));
    return result;
}

// Without list the query succeeds and changes nothing. list is Base64 text holding a JSON array of
// tabs.
RestfulResult Handle_Operation::setAiPageList(Params* params) {
    RestfulResult result(QStringLiteral("operation/setAiPageList"));
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    if (params->contains(QStringLiteral("list"))) {
        const QByteArray decoded =
            QByteArray::fromBase64(params->value(QStringLiteral("list")).toString().toUtf8());
        const QJsonArray received = JsonHelper::Parse(QString::fromUtf8(decoded)).array();
        runOnGuiThread([&]() {
            MouseSetting* setting = currentMouseSetting();
            if (!setting) {
                return;
            }
            // Dereferencing currentDevice here is covered by the check above, since a non-null
            // setting implies a current device context.
            const std::vector<DeviceTab> productTabs =
                RunEnv::currentDevice->productInfo ? RunEnv::currentDevice->productInfo->tabs
                                                   : std::vector<DeviceTab>();
            // Stored as {"tabModel": model, "tabArr": filtered tabs}, the shape that mergeTabs
            // reads back.
            const QJsonObject stored{{"tabModel", currentModel()},
                                     {"tabArr", productTabsOnly(received, productTabs)}};
            setting->setValue(QStringLiteral("mTab_info"), compact(stored));
        });
        // Posted even when no MouseSetting was found, in which case nothing was stored.
        invokeOnMainWindow("reloadWebTab");
    }
    result.success(QStringLiteral("成功获取"));
    return result;
}

// Registered off the main thread, so the one-second sleep below does not block the GUI.
RestfulResult Handle_Operation::openSeltra(Params*) {
    RestfulResult result(QStringLiteral("operation/openSeltra"));
    QElapsedTimer clock;
    clock.start();
    const bool running =
        AppHelper::callProgram(QStringLiteral("/Seltra/SeltraOfficeDev/SeltraOfficeDev"));
    // Integer division logs whole seconds, so 1500 ms shows as 1.
    QLOG_DEBUG() << "Seltra程序打开用时 : " << clock.elapsed() / 1000 << " s";
    if (!running) {
        // Neither started nor already running: nobody would receive the device code.
        result.error(1, QStringLiteral("执行失败"));
        return result;
    }
    // Pauses one second after the program is found running, before the client sends.
    QThread::msleep(1000);
    // The client is created on the GUI thread only once and then reused. Without a current device
    // nothing is sent, but the query still answers success with "{}".
    runOnGuiThread([]() {
        if (!officeClient()) {
            officeClient() = new LocalSocketHelper();
        }
        if (RunEnv::currentDevice) {
            officeClient()->sendAuthCode(RunEnv::currentDevice->replySerial);
        }
    });
    result.success(QStringLiteral("成功获取"), QStringLiteral("{}"));
    return result;
}

RestfulResult Handle_Operation::openSettings(Params*) {
    RestfulResult result(QStringLiteral("operation/openSettings"));
    // The slot is queued, so the answer returns before the settings view opens.
    invokeOnMainWindow("onOpenSetting");
    result.success(QString());
    return result;
}

RestfulResult Handle_Operation::setNeedRecord(Params* params) {
    RestfulResult result(QStringLiteral("operation/setNeedRecord"));
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    if (params->contains(QStringLiteral("enable"))) {
        // The value is turned into text and then into a bool, so the JSON true (text "true")
        // enables, while "", "0" and "false" in any case disable and any other text, such as "no",
        // enables. A map without enable answers success and changes nothing.
        const QVariant text(params->value(QStringLiteral("enable")).toString());
        Configurations::get()->appConfig.setEnableRawFileSave(text.toBool());
    }
    result.success(QString());
    return result;
}

RestfulResult Handle_Operation::getNeedRecord(Params*) {
    RestfulResult result(QStringLiteral("operation/getNeedRecord"));
    result.success(
        QStringLiteral("成功发送"),
        compact(QJsonObject{{"NeedRecord", Configurations::get()->appConfig.enableRawFileSave}}));
    return result;
}

RestfulResult Handle_Operation::refreshPage(Params*) {
    RestfulResult result(QStringLiteral("operation/refreshPage"));
    invokeOnMainWindow("refreshPage");
    result.success(QStringLiteral("成功发送"), QStringLiteral("{}"));
    return result;
}

// The slot is found by name through the meta-object at run time. The queued connection runs it
// later on the window's thread, and a missing main window is only logged.
void Handle_Operation::invokeOnMainWindow(const char* slot) {
    QObject* window = AppHelper::instance()->mainWindow();
    if (!window) {
        QLOG_WARN() << "No main window for" << slot;
        return;
    }
    QMetaObject::invokeMethod(window, slot, Qt::QueuedConnection);
}
