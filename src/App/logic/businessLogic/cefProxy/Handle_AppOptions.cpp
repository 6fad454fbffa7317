// The selector lists of the device pages and the two setters that write the current device's
// settings record.
#include "Handle_AppOptions.h"

#include "GuiThread.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"

#include <QJsonArray>

namespace {
// Looks up a UI string by key and falls back to the given default text.
QString ui(const char* key, const char* defaultText) {
    return LangHelper::getUIString(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

QString noDeviceText() {
    return ui("i18n_current_no_device", "当前无设备!");
}

// The five labels pair by index with the five values of colourValues.
QStringList colourLabels() {
    return {ui("i18n_red", "红"), ui("i18n_green", "绿"), ui("i18n_blue", "蓝"),
            ui("i18n_black", "黑"), ui("i18n_white", "白")};
}

QList<QVariant> colourValues() {
    return {QStringLiteral("#FF0000"), QStringLiteral("#00FF00"), QStringLiteral("#0000FF"),
            QStringLiteral("#000000"), QStringLiteral("#FFFFFF")};
}

QStringList sizeLabels() {
    return {ui("i18n_small", "小"), ui("i18n_medium", "中"), ui("i18n_large", "大")};
}

/// The base-10 integer of a parameter's text; 0 when it is no number.
int intParam(const Handle_AppOptions::Params& params, const QString& key) {
    return params.value(key).toString().toInt(nullptr, 10);
}

/// Runs a change of the current device's Zorvik record on the GUI thread, where the record's
/// change callbacks write the settings file and the pages read the same record. Answers
/// `result` with the record's JSON, or the error that leaves everything unchanged.
void changeZorvikRecord(RestfulResult& result,
                        const std::function<void(DeviceContext*, ZorvikMouseSetting*)>& change) {
    // All three outcomes end in the answer: no device, a record that is not a Zorvik mouse record,
    // or success carrying the changed record. A failed runOnGuiThread also gives "执行失败".
    QString error;
    QString json;
    const bool ran = runOnGuiThread([&] {
        DeviceContext* context = RunEnv::currentDevice;
        if (!context) {
            error = noDeviceText();
            return;
        }
        // A record of any other type fails before change runs, so nothing is written.
        auto* setting = dynamic_cast<ZorvikMouseSetting*>(context->setting);
        if (!setting) {
            QLOG_WARN() << result.request << "needs a Zorvik mouse record; nothing changed";
            error = QStringLiteral("执行失败");
            return;
        }
        change(context, setting);
        // The JSON is taken after the change, so the answer shows the new values.
        json = QString::fromUtf8(setting->toJson(true));
    });
    if (!ran) {
        result.error(1, QStringLiteral("执行失败"));
        return;
    }
    if (!error.isEmpty())
        result.error(1, error);
    else
        result.success(QStringLiteral("操作成功"), json);
}
} // namespace

// values decides the item count, and a missing label becomes an empty "key". Integers become
// numbers (14 → 14), texts lose one leading "#" ("#FF0000" → "FF0000"), and any other type, e.g. a
// double, becomes null.
void Handle_AppOptions::appendOptionList(QJsonObject& object, const QString& key,
                                         const QStringList& labels, const QList<QVariant>& values) {
    QJsonArray list;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        QJsonValue item(QJsonValue::Null);
        // QVariant::type() is cast to QMetaType::Type so the integer and string cases can be
        // matched.
        switch (static_cast<QMetaType::Type>(value.type())) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            item = value.toLongLong();
            break;
        case QMetaType::QString: {
            QString text = value.toString();
            if (text.startsWith(QLatin1Char('#')))
                text.remove(0, 1);
            item = text;
            break;
        }
        default:
            break;
        }
        list.append(
            QJsonObject{{QStringLiteral("key"), labels.value(i)}, {QStringLiteral("value"), item}});
    }
    object.insert(key, list);
}

// Reads RunEnv::currentDevice directly, without a pin or the product lock.
RestfulResult Handle_AppOptions::outputMode(const Params*) {
    RestfulResult result(QStringLiteral("app/outputMode"));
    DeviceContext* context = RunEnv::currentDevice;
    if (!context) {
        result.error(1, noDeviceText());
        return result;
    }
    const ProductInfo* product = context->productInfo;
    const QString filter = product ? product->outModeFilter : QString();
    const QStringList labels = {ui("jrms", "兼容模式"), ui("fcmsw", "浮窗模式(Win10和Win11)"),
                                ui("dtms", "动态模式(Win7和Win10)")};
    // Paired with the labels by index: compatibility mode 0, floating-window mode 2, dynamic mode
    // 1. The list keeps this order.
    const int values[] = {0, 2, 1};
    QJsonArray modes;
    for (int i = 0; i < 3; ++i) {
        const QString value = QString::number(values[i]);
        // The filter is a substring test on the mode digit. For example, filter "0,1" keeps
        // compatibility and dynamic, and an empty filter keeps all three.
        if (!filter.isEmpty() && !filter.contains(value))
            continue;
        // The value goes out as text, e.g. "2", not as a number.
        modes.append(
            QJsonObject{{QStringLiteral("label"), labels.at(i)}, {QStringLiteral("value"), value}});
    }
    result.success(QStringLiteral("成功获取"), modes);
    return result;
}

RestfulResult Handle_AppOptions::fingerSwingSetting(const Params*) {
    RestfulResult result(QStringLiteral("app/fingerSwingSetting"));
    const QStringList labels = {ui("i18n_none", "无"), ui("i18n_HScroll", "横向滚动"),
                                ui("i18n_multiTask", "多任务切换"), ui("i18n_forward", "前进"),
                                ui("i18n_backward", "后退")};
    // Paired by index with the labels: none 0, horizontal scroll 1, task switch 2, forward 5,
    // backward 6.
    const QList<QVariant> values = {0, 1, 2, 5, 6};
    QJsonObject object;
    appendOptionList(object, QStringLiteral("fingerLeftSwing"), labels, values);
    appendOptionList(object, QStringLiteral("fingerRightSwing"), labels, values);
    result.success(QStringLiteral("操作成功"), object);
    return result;
}

RestfulResult Handle_AppOptions::setFingerSwingSetting(const Params* params) {
    RestfulResult result(QStringLiteral("app/setFingerSwingSetting"));
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    // The lambda runs on the GUI thread and reads this local copy of the parameters.
    const Params values = *params;
    changeZorvikRecord(result, [&values](DeviceContext* context, ZorvikMouseSetting* setting) {
        // "left" and "right" are each optional. For each one present, the device listener is told
        // first and then the record is written.
        if (values.contains(QStringLiteral("left"))) {
            const int left = intParam(values, QStringLiteral("left"));
            if (context->listener)
                context->listener->fingerLeftSwing(left);
            setting->setValue(QStringLiteral("m_fingerLeftSwing"), QVariant(left));
        }
        if (values.contains(QStringLiteral("right"))) {
            const int right = intParam(values, QStringLiteral("right"));
            if (context->listener)
                context->listener->fingerRightSwing(right);
            setting->setValue(QStringLiteral("m_fingerRightSwing"), QVariant(right));
        }
    });
    return result;
}

RestfulResult Handle_AppOptions::subtitleSetting(const Params*) {
    // The pages match this answer by the capitalised name.
    RestfulResult result(QStringLiteral("app/SubtitleSetting"));
    QJsonObject object;
    // Font sizes 14, 24 and 30 pair with small, medium and large.
    appendOptionList(object, QStringLiteral("subtitleFontsize"), sizeLabels(), {14, 24, 30});
    appendOptionList(object, QStringLiteral("subtitleFontcolor"), colourLabels(), colourValues());
    appendOptionList(object, QStringLiteral("transFontcolor"), colourLabels(), colourValues());
    appendOptionList(object, QStringLiteral("backgroundcolor"), colourLabels(), colourValues());
    result.success(QStringLiteral("操作成功"), object);
    return result;
}

RestfulResult Handle_AppOptions::lightSetting(const Params*) {
    RestfulResult result(QStringLiteral("app/lightSetting"));
    QJsonObject object;
    appendOptionList(object, QStringLiteral("cursorColor"), colourLabels(), colourValues());
    // Spot radius 100, 200 and 300 pair with small, medium and large.
    appendOptionList(object, QStringLiteral("spotRadius"), sizeLabels(), {100, 200, 300});
    result.success(QStringLiteral("操作成功"), object);
    return result;
}

RestfulResult Handle_AppOptions::lightPenSetting(const Params*) {
    RestfulResult result(QStringLiteral("app/lightPenSetting"));
    QJsonObject object;
    appendOptionList(object, QStringLiteral("cursorColor"), colourLabels(), colourValues());
    appendOptionList(object, QStringLiteral("cursorSize"), sizeLabels(), {25, 50, 100});
    appendOptionList(object, QStringLiteral("spotRadius"), sizeLabels(), {100, 200, 300});
    appendOptionList(
        object, QStringLiteral("magnifierSize"), sizeLabels(),
        {QStringLiteral("300*200"), QStringLiteral("400*266"), QStringLiteral("600*400")});
    // Magnification ratios go out as a plain array, not as an option list.
    object.insert(QStringLiteral("magnifierRatio"), QJsonArray{2, 4});
    result.success(QStringLiteral("操作成功"), object);
    return result;
}

RestfulResult Handle_AppOptions::setLightSetting(const Params* params) {
    RestfulResult result(QStringLiteral("app/setLightSetting"));
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    // Every parameter is logged before anything is changed.
    for (auto it = params->cbegin(); it != params->cend(); ++it)
        QLOG_DEBUG() << "key: " << it.key() << "value: " << it.value().toString();
    const Params values = *params;
    changeZorvikRecord(result, [&values](DeviceContext*, ZorvikMouseSetting* setting) {
        if (values.contains(QStringLiteral("cursorColor"))) {
            QString colour = values.value(QStringLiteral("cursorColor")).toString();
            // A colour that already carries its "#" must not get a second one.
            if (!colour.startsWith(QLatin1Char('#')))
                colour.prepend(QLatin1Char('#'));
            // Stores e.g. "FF0000" as "#FF0000", the reverse of the stripping done by
            // appendOptionList.
            setting->setValue(QStringLiteral("mKey_cursorColor"), colour);
        }
        if (values.contains(QStringLiteral("spotRadius"))) {
            QLOG_DEBUG() << "redius : " << values.value(QStringLiteral("spotRadius")).toString();
            // The radius is stored as an integer; text that is not a number is stored as 0.
            setting->setValue(QStringLiteral("mKey_spotLightRadius"),
                              QVariant(intParam(values, QStringLiteral("spotRadius"))));
        }
    });
    return result;
}
