// The device pages' settings record: read with the defaults filled in for display, and written
// field by field with the device commands, word capture and meeting subtitles some fields drive.
#include "Handle_DeviceSettings.h"

#include "GuiThread.h"
#include "LangHelper.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "util/LogStat.h"

#include "QsLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>

#include <algorithm>

namespace {

// Parameters whose value names a colour: the name contains one of these (case counts).
const char* const kColourFields[] = {
    "mKey_cursorColor",
    "subtitle_ui_identify_fontColor",
    "subtitle_ui_translate_fontColor",
    "subtitle_ui_bakColor",
    "double_subtitle_ui_speaker_fontColor",
    "double_subtitle_ui_bakColor",
    "double_subtitle_ui_record_fontColor",
};

// Parameters sent Base64-encoded, with the head of their debug line.
struct Base64Field {
    const char* name;
    const char* logHead;
};
const Base64Field kBase64Fields[] = {
    {"search_engine", "base64 : "},
    {"programLocation", "base64 : "},
    {"mKey_searchEngine", "mKey_searchEngine base64 : "},
};

bool isColourField(const QString& name) {
    for (const char* field : kColourFields) {
        if (name.contains(QLatin1String(field)))
            return true;
    }
    return false;
}

// The first comma-separated entry of a list as a decimal number; 0 when it is none.
int firstFunction(const QString& list) {
    bool ok = false;
    const int code = list.section(QLatin1Char(','), 0, 0).toInt(&ok, 10);
    return ok ? code : 0;
}

// Choosing an M-key function starts the selection over; on products whose M key also knows a
// short press, unset long and short functions take the first entry of their lists. The two
// defaults are stored without a save: they reach the file with the next saved change.
void resetMKey(DeviceContext& context, BaseSetting& setting) {
    setting.setValue(QStringLiteral("mKey_functionIndex"), -1);
    bool shortClick = false;
    if (context.productInfo) {
        QReadLocker lock(&ProductInfo::dataLock());
        shortClick = context.productInfo->mKeyShortClick;
    }
    if (!shortClick)
        return;
    const QString longList = setting.mKey_functions.section(QLatin1Char(';'), 0, 0);
    const QString shortList = setting.mKey_functions.section(QLatin1Char(';'), 1, 1);
    if (setting.mKeyLong_function == -1)
        setting.mKeyLong_function = firstFunction(longList);
    if (setting.mKeyShort_function == -1)
        setting.mKeyShort_function = firstFunction(shortList);
}

// Replaces each Base64 parameter by the text of its decoded bytes. Characters outside the
// alphabet are skipped, as pages have always sent them.
void decodeBase64Fields(Handle_DeviceSettings::Params& params) {
    for (const Base64Field& field : kBase64Fields) {
        const QString name = QString::fromLatin1(field.name);
        if (!params.contains(name))
            continue;
        const QString text = params.value(name).toString();
        const QByteArray decoded = QByteArray::fromBase64(text.toUtf8());
        QLOG_DEBUG() << field.logHead << text << "param : " << decoded;
        params.insert(name, QString::fromUtf8(decoded));
    }
}

// Scale, edge scroll and smooth scroll go to the device whether or not its record keeps them;
// listeners that know no such command ignore it.
void sendDeviceCommands(IDeviceListener* listener, const Handle_DeviceSettings::Params& params) {
    if (!listener)
        return;
    const auto flag = [&params](const char* name) {
        return Handle_DeviceSettings::boolParameter(params.value(QString::fromLatin1(name))) ? 1
                                                                                             : 0;
    };
    if (params.contains(QStringLiteral("m_enableScale")))
        listener->scale(flag("m_enableScale"));
    if (params.contains(QStringLiteral("m_enableEdgeScroll")))
        listener->edge(flag("m_enableEdgeScroll"));
    if (params.contains(QStringLiteral("m_enableSmoothScroll")))
        listener->smooth(flag("m_enableSmoothScroll"));
}

} // namespace

QString Handle_DeviceSettings::defaultMicrophone(const QStringList& inputNames, bool rawData) {
    // The listing comes in no particular order; sorted, the same inputs give the same choice.
    QStringList names = inputNames;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    QString choice;
    for (const QString& name : names) {
        if (name.contains(QLatin1String("Vantry"), Qt::CaseInsensitive))
            choice = name;
        if (rawData)
            choice = QStringLiteral("RawData");
    }
    return choice;
}

QString Handle_DeviceSettings::withColourPrefix(const QString& value) {
    return value.startsWith(QLatin1Char('#')) ? value : QLatin1Char('#') + value;
}

void Handle_DeviceSettings::answerNoSettingsDevice(RestfulResult& result, bool statistics) {
    const char* const line = "No Device when get device setting";
    if (statistics)
        QLOG_ERROR_STAT(line);
    else
        QLOG_ERROR() << line;
    result.error(1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                            QStringLiteral("当前无设备!")));
}

RestfulResult Handle_DeviceSettings::deviceSetting(const Params*) {
    RestfulResult result(QStringLiteral("device/deviceSetting"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    DeviceContext* context = pinned.get();
    if (!context) {
        answerNoSettingsDevice(result, true);
        return result;
    }
    // Listed here: the listing may take a while and touches no record.
    const QStringList inputs = DeviceServices::instance().audioInputDeviceNames();
    QJsonObject object;
    // The GUI thread uses the same record: the default and the read happen there.
    const bool ran = runOnGuiThread([context, &inputs, &object] {
        BaseSetting* setting = context->setting;
        if (!setting)
            return;
        if (setting->audio_input_device.isEmpty()) {
            const bool rawData = context->deviceIdent && context->deviceIdent->rawdata;
            const QString choice = defaultMicrophone(inputs, rawData);
            // Stored without a save: it reaches the file with the next saved change.
            if (!choice.isEmpty())
                setting->audio_input_device = choice;
        }
        object = QJsonDocument::fromJson(setting->toJson(true)).object();
    });
    if (!ran) {
        result.error(1, QStringLiteral("执行失败"));
        return result;
    }
    const QString language = QStringLiteral("getword_tranFromLanguage");
    if (object.value(language).toString() == QLatin1String("auto"))
        object.insert(language, LangHelper::getUIString(QStringLiteral("i18n_automatic"),
                                                        QStringLiteral("auto")));
    object.insert(QStringLiteral("function_search_auto_set"),
                  context->isFunctionEnabled(true, QStringLiteral("function_search_auto_set")));
    result.success(QStringLiteral("成功获取"), object);
    return result;
}

RestfulResult Handle_DeviceSettings::setDeviceSetting(const Params* params) {
    RestfulResult result(QStringLiteral("device/setDeviceSetting"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    DeviceContext* context = pinned.get();
    if (!context) {
        answerNoSettingsDevice(result, true);
        return result;
    }
    if (!params || params->isEmpty()) {
        result.error(1, LangHelper::getUIString(QStringLiteral("i18n_request_no_param"),
                                                QStringLiteral("请求没有参数")));
        return result;
    }
    Params values = *params;

    if (values.contains(QStringLiteral("getword_enable"))) {
        if (boolParameter(values.value(QStringLiteral("getword_enable"))))
            GetwordTranslateImpl::instance()->start(context);
        else
            GetwordTranslateImpl::instance()->stop();
    }

    BaseSetting* setting = context->setting;
    const bool mKeyChosen = values.contains(QStringLiteral("mKey_function")) ||
                            values.contains(QStringLiteral("mKeyLong_function")) ||
                            values.contains(QStringLiteral("mKeyShort_function"));
    if (mKeyChosen && setting)
        resetMKey(*context, *setting);

    decodeBase64Fields(values);

    for (auto it = values.begin(); it != values.end(); ++it) {
        // Once only: a value that already starts with "#" stays a colour.
        if (isColourField(it.key()))
            it.value() = withColourPrefix(it.value().toString());
    }

    sendDeviceCommands(context->listener, values);

    if (values.contains(QStringLiteral("double_subtitle_ui_disable")) && context->speakerFunc) {
        if (boolParameter(values.value(QStringLiteral("double_subtitle_ui_disable"))))
            context->speakerFunc->hideSubtitle();
        else
            context->speakerFunc->showSubtitle();
    }

    // Each changed field is saved by the record's change callback.
    const QString unknown = setting ? setting->setValues(values) : QString();
    result.success(QStringLiteral("执行成功"), unknown);
    return result;
}
