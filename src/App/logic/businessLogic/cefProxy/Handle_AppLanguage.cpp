// Language lists of the catalogue, the translation source choice and the user's area.
#include "Handle_AppLanguage.h"

#include "GuiThread.h"
#include "Handle_App.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "util/MainWindowOps.h"

#include <QJsonArray>
#include <QMetaObject>
#include <QReadLocker>

namespace {
// Looks up a UI string by key and falls back to the given default text.
QString ui(const char* key, const char* defaultText) {
    return LangHelper::getUIString(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

// The keys list decides how many items are appended. names.value(i) gives an empty text when names
// is shorter.
void appendItems(QJsonArray& array, const QStringList& names, const QList<QVariant>& keys) {
    for (int i = 0; i < keys.size(); ++i)
        array.append(QJsonObject{{QStringLiteral("value"), keys.at(i).toString()},
                                 {QStringLiteral("text"), names.value(i)}});
}

/// Sets the current device's translation source on the GUI thread, where its record's change
/// callbacks write the settings file. Empty on success, else the answer's message.
QString setTranslationSource(const QString& from) {
    // error and the other captured values are written inside the GUI-thread lambda and read after
    // runOnGuiThread returns.
    QString error;
    const bool ran = runOnGuiThread([&] {
        DeviceContext* context = RunEnv::currentDevice;
        if (!context || !context->setting) {
            error = ui("i18n_current_no_device", "当前无设备!");
            return;
        }
        // The current device's record and the catalogue are only touched inside this lambda, on
        // the GUI thread.
        Languages* languages = RunEnv::languages();
        BaseSetting* setting = context->setting;
        // Looks up the catalogue setting for the device's current target language; null means the
        // target itself is unsupported.
        Languages::LanguageSetting* target =
            languages->findSetting(Engines::TRANS, setting->translation_toLanguage);
        const QString unsupported = QStringLiteral("翻译语言不支持,设置会导致翻译无法生效!");
        if (!target) {
            error = unsupported;
            return;
        }
        // For a Baidu translation target the source is forced to "auto" and `from` is ignored.
        if (target->engine && target->engine->type == Engines::BAIDU_TRANS) {
            setting->setValue(QStringLiteral("translation_fromLanguage"), QStringLiteral("auto"));
            return;
        }
        // Otherwise the ASR language `from` is mapped to a translation section, and the section's
        // param key is what gets stored.
        Languages::LanguageSetting* match =
            languages->matchLanguageSection(Engines::ASR, from, Engines::TRANS);
        if (!match || !match->param) {
            error = unsupported;
            return;
        }
        setting->setValue(QStringLiteral("translation_fromLanguage"), match->param->paramKey());
    });
    // A false return from runOnGuiThread means the lambda's outcome is unknown, so a generic
    // failure text replaces error.
    return ran ? error : QStringLiteral("执行失败");
}
} // namespace

// The int is cast to an Engines::EngineType unchecked; toComboItems fills the parallel names and
// keys lists that appendItems pairs up.
void Handle_AppLanguage::engineLanguageList(QJsonArray& array, int engineType) {
    QStringList names;
    QList<QVariant> keys;
    Languages::toComboItems(
        RunEnv::languages()->paramsOfType(static_cast<Engines::EngineType>(engineType)), names,
        keys);
    appendItems(array, names, keys);
}

void Handle_AppLanguage::categoryLanguageList(QJsonArray& array, int category) {
    QStringList names;
    QList<QVariant> keys;
    Languages::toComboItems(
        RunEnv::languages()->settingsOfCategory(static_cast<Engines::EngineCatetory>(category)),
        names, keys);
    appendItems(array, names, keys);
}

RestfulResult Handle_AppLanguage::baiduOcrList(const Params*) {
    RestfulResult result(QStringLiteral("app/baiduOcrList"));
    QJsonArray array;
    engineLanguageList(array, Engines::BAIDU_OCR);
    result.success(QStringLiteral("成功获取"), array);
    return result;
}

// Only checks that "to" is present; nothing is read or changed.
RestfulResult Handle_AppLanguage::baiduOcrChanged(const Params* params) {
    RestfulResult result(QStringLiteral("app/baiduOcrChanged"));
    if (!params || !params->contains(QStringLiteral("to")))
        result.error(1, QStringLiteral("参数传入错误, 请传入to"));
    else
        result.success(QStringLiteral("成功获取"));
    return result;
}

RestfulResult Handle_AppLanguage::langList(const Params* params) {
    RestfulResult result(QStringLiteral("app/langList"));
    // An uninitialised catalogue is only logged; the lists below are still built from it.
    if (!RunEnv::languages()->isInitialized())
        QLOG_DEBUG() << "Languages not initialize";
    QJsonArray array;
    // With no parameters, the ASR, TRANS and OCR lists are concatenated into one array, in that
    // order.
    if (!params || params->isEmpty()) {
        for (int category : {Engines::ASR, Engines::TRANS, Engines::OCR})
            categoryLanguageList(array, category);
        result.success(QStringLiteral("成功获取"), array);
        return result;
    }
    if (!params->contains(QStringLiteral("type"))) {
        result.error(1, QStringLiteral("参数传入错误, 请传入type"));
        return result;
    }
    const QString type = params->value(QStringLiteral("type")).toString();
    // The request text gains the type so the pages can tell which list an answer belongs to.
    result.request = QStringLiteral("app/langList?type=%1").arg(type);
    // A "from" with any type other than "trans" (case-insensitive) sets the translation source and
    // answers without a list. For example, type=asr&from=x sets the source, while
    // type=trans&from=x returns the TRANS list and ignores "from".
    if (params->contains(QStringLiteral("from")) &&
        type.compare(QLatin1String("trans"), Qt::CaseInsensitive) != 0) {
        const QString error =
            setTranslationSource(params->value(QStringLiteral("from")).toString());
        if (error.isEmpty())
            result.success(QStringLiteral("成功获取"));
        else
            result.error(1, error);
        return result;
    }
    // An unrecognised type still answers success, with an empty array.
    if (type.compare(QLatin1String("asr"), Qt::CaseInsensitive) == 0)
        categoryLanguageList(array, Engines::ASR);
    else if (type.compare(QLatin1String("TRANS"), Qt::CaseInsensitive) == 0)
        categoryLanguageList(array, Engines::TRANS);
    else if (type.compare(QLatin1String("OCR"), Qt::CaseInsensitive) == 0)
        categoryLanguageList(array, Engines::OCR);
    result.success(QStringLiteral("成功获取"), array);
    return result;
}

RestfulResult Handle_AppLanguage::userArea(const Params*) {
    RestfulResult result(QStringLiteral("app/userArea"));
    // "current" is always present; "display" and "options" are added only while a device is
    // pinned.
    const int choice = Configurations::get()->appConfig.userArea;
    QJsonObject object{{QStringLiteral("current"), choice}};
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    if (const DeviceContext* context = pinned.get()) {
        bool display = false;
        if (context->productInfo) {
            QReadLocker lock(&ProductInfo::dataLock());
            display = context->productInfo->useProxy;
        }
        object.insert(QStringLiteral("display"), display);
        QString areaName;
        if (RunEnv::area == 1)
            areaName = ui("i18n_cn_mainland", "中国大陆");
        else if (RunEnv::area == 2)
            areaName = ui("i18n_overseas", "海外");
        QString automatic = ui("i18n_automatic", "自动");
        // The automatic label carries the detected area only when the choice is automatic and
        // RunEnv::area is 1 or 2, e.g. "自动(海外)".
        if (choice == 0 && !areaName.isEmpty())
            automatic = QStringLiteral("%1(%2)").arg(automatic, areaName);
        object.insert(
            QStringLiteral("options"),
            QJsonArray{QJsonObject{{"label", automatic}, {"value", 0}},
                       QJsonObject{{"label", ui("i18n_cn_mainland", "中国大陆")}, {"value", 1}},
                       QJsonObject{{"label", ui("i18n_overseas", "海外")}, {"value", 2}}});
    }
    result.success(QStringLiteral("获取用户区域设置"), object);
    return result;
}

RestfulResult Handle_AppLanguage::setUserArea(const Params* params) {
    RestfulResult result(QStringLiteral("app/setUserArea"));
    if (!params || !params->contains(QStringLiteral("userArea"))) {
        result.error(1, QStringLiteral("没有userArea字段"));
        return result;
    }
    // Read through toString, so both "2" and 2 give 2. Text that is not a number gives 0
    // (automatic), and negatives are clamped to 0 as well.
    int choice = params->value(QStringLiteral("userArea")).toString().toInt(nullptr, 10);
    if (choice < 0)
        choice = 0;
    // The area is automatic, mainland or overseas; anything else would reach the catalogue
    // and the engines as an area nobody serves.
    if (choice > 2) {
        QLOG_WARN() << "设置区域 - refused" << choice;
        result.error(1, QStringLiteral("请求参数错误"));
        return result;
    }
    QLOG_DEBUG() << "设置区域 - " << choice;
    // The choice is saved before the refresh is queued, so queryUserArea sees the new value.
    Configurations::get()->appConfig.setUserArea(choice);
    // Queued to the thread of Handle_App's object. The answer returns at once and does not wait
    // for the area query or the main window's language update.
    QMetaObject::invokeMethod(
        Handle_App::instance(),
        [] {
            RunEnv::languages()->queryUserArea([] {
                MainWindowOps::invoke(Qt::AutoConnection,
                                      [](MainWindowOps& main) { main.updateAreaLanguage(); });
            });
        },
        Qt::QueuedConnection);
    result.success(QStringLiteral("设置用户区域"),
                   QJsonObject{{QStringLiteral("userArea"), choice}});
    return result;
}
