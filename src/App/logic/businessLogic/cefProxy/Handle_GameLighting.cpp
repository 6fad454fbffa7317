// The gaming mouse's lighting queries: on and off, effect and colour, speed, reset.
#include "Handle_GameLighting.h"
#include "Handle_Game.h"
#include "util/CompactJson.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/monitor/GameDevListener.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>

namespace {
// Success text shared by every query here; it is sent untranslated, unlike the text of noParams.
const QString kDone = QStringLiteral("操作成功");

using jsontext::compact;

// Bounds-checked lookup: a negative or too large position yields an empty string, so a byte the
// mouse reports outside a list shows as an empty text.
QString textAt(const QStringList& list, int position) {
    return position >= 0 && position < list.size() ? list.at(position) : QString();
}

// Error code 1 for a request that lacks the field a query needs, or whose value no list holds; the
// text is not translated.
void noValue(RestfulResult& result) {
    result.error(1, QStringLiteral("请求中没有带有效参数"));
}

// Same error code as noValue, for a missing or empty parameter map, with a translated text.
void noParams(RestfulResult& result) {
    result.error(1, LangHelper::getUIString(QStringLiteral("i18n_request_no_param"),
                                            QStringLiteral("请求没有参数")));
}
} // namespace

// Order matters: entry 0 is the static effect, and entries 1 to 6 are the animated effects
// numbered 0 to 5 in the low nibble of the lighting byte. Because the texts come from LangHelper,
// set requests must send them in the current language.
QStringList Handle_GameLighting::effectList() {
    return {
        LangHelper::getUIString(QStringLiteral("i18n_staticeffect"), QStringLiteral("静态灯效")),
        LangHelper::getUIString(QStringLiteral("i18n_breathing_lamp"), QStringLiteral("呼吸")),
        LangHelper::getUIString(QStringLiteral("i18n_fantastic"), QStringLiteral("幻彩")),
        LangHelper::getUIString(QStringLiteral("i18n_amblighting"), QStringLiteral("流光")),
        LangHelper::getUIString(QStringLiteral("i18n_following"), QStringLiteral("跑马")),
        LangHelper::getUIString(QStringLiteral("i18n_logo_breaking"), QStringLiteral("LOGO呼吸")),
        LangHelper::getUIString(QStringLiteral("i18n_logo_fantastic"), QStringLiteral("LOGO幻彩"))};
}

// A colour's position is the number the static effect stores in the low nibble, from red 0 to
// chroma 4; unlike the other lists, these names are not translated.
QStringList Handle_GameLighting::colorList() {
    return {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
            QStringLiteral("purple"), QStringLiteral("chroma")};
}

// A speed's position, 0 to 2, is the value sent to the mouse and read back from the high nibble of
// effectParams[0].
QStringList Handle_GameLighting::speedList() {
    return {LangHelper::getUIString(QStringLiteral("i18n_low"), QStringLiteral("低")),
            LangHelper::getUIString(QStringLiteral("i18n_middle"), QStringLiteral("中")),
            LangHelper::getUIString(QStringLiteral("i18n_high"), QStringLiteral("高"))};
}

RestfulResult Handle_GameLighting::lightingOnOff(const Params*) {
    RestfulResult result(QStringLiteral("device/lightingOnOff"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    // reachMouse fills copy with the mouse's settings; when it yields null, result is returned
    // with whatever reachMouse put in it.
    if (!Handle_Game::reachMouse(pinned, result, &copy))
        return result;
    result.success(kDone, compact(QJsonObject{{QStringLiteral("isOpen"), copy.lightingOnOff}}));
    return result;
}

RestfulResult Handle_GameLighting::setLightingOnOff(const Params* params) {
    RestfulResult result(QStringLiteral("device/setLightingOnOff"));
    if (!params || params->isEmpty()) {
        noParams(result);
        return result;
    }
    if (!params->contains(QStringLiteral("isOpen"))) {
        noValue(result);
        return result;
    }
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = Handle_Game::reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    // isOpen goes through QVariant::toBool, so the texts "false" and "0" switch the lighting off
    // and other non-empty texts switch it on.
    listener->setLightingOnOff(params->value(QStringLiteral("isOpen")).toBool());
    result.success(kDone);
    return result;
}

RestfulResult Handle_GameLighting::showLightingEffect(const Params*) {
    RestfulResult result(QStringLiteral("device/showLightingEffect"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    bool noEffect = false;
    // Needs no reachable mouse: without a pinned device or its product record, the answer is
    // false. The flag is read under ProductInfo's shared read lock.
    if (pinned && pinned->productInfo) {
        QReadLocker lock(&ProductInfo::dataLock());
        noEffect = pinned->productInfo->noLightingEffect;
    }
    // The object goes into the answer as it is, not through compact like the other queries here.
    result.success(kDone, QJsonObject{{QStringLiteral("noLightingEffect"), noEffect}});
    return result;
}

RestfulResult Handle_GameLighting::lightingEffect(const Params*) {
    RestfulResult result(QStringLiteral("device/lightingEffect"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    if (!Handle_Game::reachMouse(pinned, result, &copy))
        return result;
    const QStringList effects = effectList();
    const QStringList colours = colorList();
    // As read here, bit 4 (0x10) marks the static effect, and the low nibble is the colour for the
    // static effect or the effect number otherwise. Examples: 0x12 gives the static effect and
    // blue, 0x03 gives effects[4], and 0x07 gives an empty effect.
    const int lighting = copy.lightingEffect;
    const int index = lighting & 0x0F;
    const bool isStatic = lighting & 0x10;
    result.success(
        kDone,
        compact(QJsonObject{
            {QStringLiteral("effectList"), QJsonArray::fromStringList(effects)},
            {QStringLiteral("colorList"), QJsonArray::fromStringList(colours)},
            {QStringLiteral("effect"), isStatic ? effects.first() : textAt(effects, index + 1)},
            {QStringLiteral("color"), isStatic ? textAt(colours, index) : QStringLiteral("green")},
        }));
    return result;
}

RestfulResult Handle_GameLighting::setLightingEffect(const Params* params) {
    RestfulResult result(QStringLiteral("device/setLightingEffect"));
    if (!params || params->isEmpty()) {
        noParams(result);
        return result;
    }
    const bool hasEffect = params->contains(QStringLiteral("effect"));
    const bool hasColour = params->contains(QStringLiteral("color"));
    if (!hasEffect && !hasColour) {
        noValue(result);
        return result;
    }
    const QString effect = params->value(QStringLiteral("effect")).toString();
    const QString colour = params->value(QStringLiteral("color")).toString();
    const QStringList effects = effectList();
    const QStringList animated = effects.mid(1);
    const QStringList colours = colorList();

    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = Handle_Game::reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    // Computed from the reported byte: bits 5-7 belong to the mouse.
    const int reported = copy.lightingEffect & 0xFF;
    int lighting = 0;
    // Three cases, each keeping bits 5 to 7: the static effect with a colour, an animated effect
    // (any colour ignored), or a colour alone. With reported 0xA3, the static effect with purple
    // gives 0xA0|0x10|3 = 0xB3, and the third animated effect gives 0xA2.
    if (effect == effects.first()) {
        // A static effect without a colour selects red, as it always has.
        const int index = colour.isEmpty() ? 0 : colours.indexOf(colour);
        if (index < 0) {
            noValue(result);
            return result;
        }
        lighting = (reported & 0xE0) | 0x10 | index;
    } else if (!effect.isEmpty()) {
        // A text of another language (or none at all) must not pick an effect on its own.
        const int index = animated.indexOf(effect);
        if (index < 0) {
            noValue(result);
            return result;
        }
        lighting = (reported & 0xE0) | index;
    } else {
        // A colour means something only for the static effect; during an animated one it
        // would change the effect instead.
        const int index = colours.indexOf(colour);
        if (index < 0 || !(reported & 0x10)) {
            noValue(result);
            return result;
        }
        // A colour alone also keeps bit 4, which must already be set: reported 0xB0 with chroma
        // gives 0xB4, while reported 0xA2 is refused above.
        lighting = (reported & 0xF0) | index;
    }
    // Logs the static flag and the low nibble of the byte about to be sent.
    QLOG_DEBUG() << "lightSta : " << ((lighting >> 4) & 0x01) << "index : " << (lighting & 0x0F);
    listener->setLightingEffect(lighting);
    result.success(kDone);
    return result;
}

RestfulResult Handle_GameLighting::lightingSpeed(const Params*) {
    RestfulResult result(QStringLiteral("device/lightingSppedt"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    if (!Handle_Game::reachMouse(pinned, result, &copy))
        return result;
    const QStringList speeds = speedList();
    result.success(
        kDone, compact(QJsonObject{
                   {QStringLiteral("speedList"), QJsonArray::fromStringList(speeds)},
                   {QStringLiteral("speed"), textAt(speeds, (copy.effectParams[0] >> 4) & 0x0F)},
               }));
    return result;
}

RestfulResult Handle_GameLighting::setLightingSpeed(const Params* params) {
    RestfulResult result(QStringLiteral("device/setLightingSppedt"));
    // Here a missing map also gets the no-value answer. The speed must match a speedList text
    // exactly, in the current language, and its position is what is sent.
    if (!params || !params->contains(QStringLiteral("spped"))) {
        noValue(result);
        return result;
    }
    const int speed = speedList().indexOf(params->value(QStringLiteral("spped")).toString());
    if (speed < 0) {
        noValue(result);
        return result;
    }
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = Handle_Game::reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    listener->setLightingSpeed(speed);
    result.success(kDone);
    return result;
}

RestfulResult Handle_GameLighting::resetLightingEffect(const Params*) {
    RestfulResult result(QStringLiteral("device/resetLightingEffect"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = Handle_Game::reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    // Nothing of copy is used: the reset goes straight to the listener, and success is answered
    // without reading the settings back.
    listener->resetLightingEffect();
    result.success(kDone);
    return result;
}
