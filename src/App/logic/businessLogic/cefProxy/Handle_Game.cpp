// The gaming-mouse query set: registration, the common way to the listener, and the
// performance queries (report rate, idle and sleep timers, move-to-wake, game mode, DPI,
// reset, battery).
#include "Handle_Game.h"
#include "Handle_GameLighting.h"
#include "util/CompactJson.h"

#include "IDistributor.h"
#include "LangHelper.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/GameDpiTables.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
using Body = RestfulResult (*)(const Handle_Game::Params*);

// One registered query: the path the page calls, the description given to the distributor, and the
// static body that answers it.
struct QueryRow {
    const char* name;
    const char* description;
    Body body;
};

// Handle_Game() registers these 25 rows in this order. The lighting bodies come from
// Handle_GameLighting, and the key-mapping bodies are defined in Handle_GameKeys.cpp.
const QueryRow kQueries[] = {
    {"device/rptRateIx", "获取回报率", &Handle_Game::rptRateIx},
    {"device/setRptRateIx", "设置回报率", &Handle_Game::setRptRateIx},
    {"device/idleTime", "闲置时间", &Handle_Game::idleTime},
    {"device/setIdleTime", "设置闲置时间", &Handle_Game::setIdleTime},
    {"device/sleepTmr", "睡眠时间", &Handle_Game::sleepTmr},
    {"device/selSleepTmr", "设置睡眠时间", &Handle_Game::selSleepTmr},
    {"device/sleepEn", "移动唤醒", &Handle_Game::sleepEn},
    {"device/setSleepEn", "设置移动唤醒", &Handle_Game::setSleepEn},
    {"device/gameModeEn", "游戏模式", &Handle_Game::gameModeEn},
    {"device/setGameModeEn", "设置游戏模式", &Handle_Game::setGameModeEn},
    {"device/lightingOnOff", "灯光开关", &Handle_GameLighting::lightingOnOff},
    {"device/setLightingOnOff", "设置灯光开关", &Handle_GameLighting::setLightingOnOff},
    {"device/showLightingEffect", "是否显示灯效", &Handle_GameLighting::showLightingEffect},
    {"device/lightingEffect", "灯效设置", &Handle_GameLighting::lightingEffect},
    {"device/setLightingEffect", "设置灯光灯效", &Handle_GameLighting::setLightingEffect},
    {"device/lightingSppedt", "灯光快慢", &Handle_GameLighting::lightingSpeed},
    {"device/setLightingSppedt", "设置灯光快慢", &Handle_GameLighting::setLightingSpeed},
    {"device/resetLightingEffect", "重置灯光", &Handle_GameLighting::resetLightingEffect},
    {"device/dpiList", "dpi设置", &Handle_Game::dpiList},
    {"device/setDpList", "修改dpi列表", &Handle_Game::setDpList},
    {"device/setCurrentDpi", "修改dpi", &Handle_Game::setCurrentDpi},
    {"device/keyBoard", "按键设置", &Handle_Game::keyBoard},
    {"device/setKeyBoard", "设置按键", &Handle_Game::setKeyBoard},
    {"device/reset", "设备重置", &Handle_Game::reset},
    {"device/battery", "设备重置", &Handle_Game::battery},
};

// The mouse keeps an index into each of these lists, not the value itself. For example,
// report-rate index 2 reads as 250, and a request for 125 sends index 3.
const int kRates[] = {1000, 500, 250, 125};
const int kIdleTimes[] = {10, 60, 120, 180};
const int kSleepTimes[] = {5, 10, 15, 20, 25, 30, 35, 40};

// The message carried by every successful answer in this file.
const QString kDone = QStringLiteral("操作成功");

using jsontext::compact;

// Sends the whole list, so the page can offer every choice next to the current one.
template <size_t N> QJsonArray listOf(const int (&values)[N]) {
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

// An index outside the list reads as 0 rather than failing. For kRates, index 4 or -1 both give 0.
template <size_t N> int entryAt(const int (&values)[N], int index) {
    return index >= 0 && index < int(N) ? values[index] : 0;
}

// Returns the first position holding the value, or -1 when the list lacks it. For example, 60 in
// kIdleTimes gives 1.
template <size_t N> int indexOf(const int (&values)[N], int value) {
    for (size_t i = 0; i < N; ++i) {
        if (values[i] == value)
            return int(i);
    }
    return -1;
}

// The error for a missing or unusable value; noParams below is the localised error for a request
// with no parameters at all.
void noValue(RestfulResult& result) {
    result.error(1, QStringLiteral("请求中没有带有效参数"));
}

void noParams(RestfulResult& result) {
    result.error(1, LangHelper::getUIString(QStringLiteral("i18n_request_no_param"),
                                            QStringLiteral("请求没有参数")));
}

// A null map and an empty map are both treated as a request without parameters.
bool hasParams(const Handle_Game::Params* params) {
    return params && !params->isEmpty();
}

// The getter steps: reach the mouse with one copy of its settings, answer the object as text.
template <typename Build> RestfulResult getter(const char* name, Build build) {
    RestfulResult result(QString::fromUtf8(name));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    // reachMouse has already written the error into result when it returns null, so the getter
    // hands that result back untouched.
    if (!Handle_Game::reachMouse(pinned, result, &copy))
        return result;
    result.success(kDone, compact(build(copy)));
    return result;
}

// A setter of one value from a list: checks, lookup, one listener call.
template <size_t N, typename Call>
RestfulResult listSetter(const char* name, const Handle_Game::Params* params, const char* key,
                         bool missingKeyIsNoParams, const int (&values)[N], Call call) {
    // missingKeyIsNoParams picks the error for an absent key. setIdleTime passes true and gets the
    // localised "no parameter" text; the other list setters get noValue.
    RestfulResult result(QString::fromUtf8(name));
    if (!hasParams(params)) {
        noParams(result);
        return result;
    }
    if (!params->contains(QLatin1String(key))) {
        missingKeyIsNoParams ? noParams(result) : noValue(result);
        return result;
    }
    // An unlisted value would reprogram the mouse with index 0.
    const int index = indexOf(values, params->value(QLatin1String(key)).toInt());
    if (index < 0) {
        noValue(result);
        return result;
    }
    // The device is pinned only after the request passes its checks, so a malformed request never
    // touches the mouse.
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = Handle_Game::reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    // The listener receives the list position, not the value. A setRptRateIx request with rpt 500
    // calls setRptRate(1).
    call(listener, index);
    result.success(kDone);
    return result;
}

// Unlike listSetter there is no lookup: whatever the key holds is converted with QVariant::toBool
// and sent, so a string "0" or "false" turns the flag off.
template <typename Call>
RestfulResult flagSetter(const char* name, const Handle_Game::Params* params, const char* key,
                         Call call) {
    RestfulResult result(QString::fromUtf8(name));
    if (!hasParams(params)) {
        noParams(result);
        return result;
    }
    if (!params->contains(QLatin1String(key))) {
        noValue(result);
        return result;
    }
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = Handle_Game::reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    call(listener, params->value(QLatin1String(key)).toBool());
    result.success(kDone);
    return result;
}

// Constructing this namespace-scope object at load time is what registers every query in kQueries.
Handle_Game handleGame;
} // namespace

// Each row's body pointer is captured by value; the lambda drops the distributor's list argument
// and passes only the named parameters.
Handle_Game::Handle_Game() {
    IDistributor& distributor = IDistributor::instance();
    for (const QueryRow& row : kQueries) {
        const Body body = row.body;
        distributor.registerQuery(
            QString::fromUtf8(row.name), QString::fromUtf8(row.description),
            [body](QList<QVariant>*, QMap<QString, QVariant>* params) { return body(params); },
            false);
    }
}

// Refuses in a fixed order: no pinned device, then a listener that is not a GameDevListener, then
// (only when copy is given) settings not yet reported.
GameDevListener* Handle_Game::reachMouse(const ContextPin& pin, RestfulResult& result,
                                         GameMouseSettings* copy) {
    if (!pin) {
        result.error(1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                                QStringLiteral("当前无设备!")));
        return nullptr;
    }
    auto* listener = qobject_cast<GameDevListener*>(pin->listener);
    if (!listener) {
        result.error(1, LangHelper::getUIString(QStringLiteral("i18n_not_game_mouse"),
                                                QStringLiteral("当前设备不是游戏鼠标!")));
        return nullptr;
    }
    if (copy) {
        *copy = listener->copySettings();
        // An rptRateIx of -1 in the copy is what marks the settings as not yet read.
        if (copy->rptRateIx == -1) {
            result.error(1, LangHelper::getUIString(QStringLiteral("i18n_game_settings_unknown"),
                                                    QStringLiteral("设备设置尚未读取")));
            return nullptr;
        }
    }
    return listener;
}

// The answer pairs the full rate list with the current rate; an index the list lacks is shown as
// 0.
RestfulResult Handle_Game::rptRateIx(const Params*) {
    return getter("device/rptRateIx", [](const GameMouseSettings& s) {
        return QJsonObject{{QStringLiteral("rptList"), listOf(kRates)},
                           {QStringLiteral("rpt"), entryAt(kRates, s.rptRateIx)}};
    });
}

RestfulResult Handle_Game::idleTime(const Params*) {
    return getter("device/idleTime", [](const GameMouseSettings& s) {
        return QJsonObject{{QStringLiteral("idleTimeList"), listOf(kIdleTimes)},
                           {QStringLiteral("idleTime"), entryAt(kIdleTimes, s.idleIx)}};
    });
}

RestfulResult Handle_Game::sleepTmr(const Params*) {
    return getter("device/sleepTmr", [](const GameMouseSettings& s) {
        return QJsonObject{{QStringLiteral("sleepList"), listOf(kSleepTimes)},
                           {QStringLiteral("timer"), entryAt(kSleepTimes, s.sleepTmrIx)}};
    });
}

// Reports the move-to-wake flag as isOpen, the same key setSleepEn reads.
RestfulResult Handle_Game::sleepEn(const Params*) {
    return getter("device/sleepEn", [](const GameMouseSettings& s) {
        return QJsonObject{{QStringLiteral("isOpen"), s.sleepEn}};
    });
}

RestfulResult Handle_Game::battery(const Params*) {
    return getter("device/battery", [](const GameMouseSettings& s) {
        return QJsonObject{{QStringLiteral("battery"), s.battery}};
    });
}

// Written out by hand rather than through getter, so its data is a QJsonObject instead of compact
// text.
RestfulResult Handle_Game::gameModeEn(const Params*) {
    RestfulResult result(QStringLiteral("device/gameModeEn"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    if (!reachMouse(pinned, result, &copy))
        return result;
    result.success(kDone, QJsonObject{{QStringLiteral("gameModeEn"), copy.gameModeEn}});
    return result;
}

// A missing rpt key answers noValue, and so does a rate outside kRates.
RestfulResult Handle_Game::setRptRateIx(const Params* params) {
    return listSetter("device/setRptRateIx", params, "rpt", false, kRates,
                      [](GameDevListener* l, int index) { l->setRptRate(index); });
}

// Here a missing idleTime key answers the localised "no parameter" error instead of noValue.
RestfulResult Handle_Game::setIdleTime(const Params* params) {
    return listSetter("device/setIdleTime", params, "idleTime", true, kIdleTimes,
                      [](GameDevListener* l, int index) { l->setidleTime(index); });
}

RestfulResult Handle_Game::selSleepTmr(const Params* params) {
    return listSetter("device/selSleepTmr", params, "timer", false, kSleepTimes,
                      [](GameDevListener* l, int index) { l->setSleepTmr(index); });
}

RestfulResult Handle_Game::setSleepEn(const Params* params) {
    return flagSetter("device/setSleepEn", params, "isOpen",
                      [](GameDevListener* l, bool on) { l->setSleepEn(on); });
}

// On success (code 0) the answer is rewritten with an empty object as its data, in place of
// flagSetter's plain success.
RestfulResult Handle_Game::setGameModeEn(const Params* params) {
    RestfulResult result =
        flagSetter("device/setGameModeEn", params, "gameModeEn",
                   [](GameDevListener* l, bool on) { l->setGameModeEnOnOff(on); });
    if (result.code == 0)
        result.success(kDone, QJsonObject());
    return result;
}

// The DPI table is chosen by the mouse's dpiTableIx, which is also sent back as sensorId; an
// unknown table answers noValue.
RestfulResult Handle_Game::dpiList(const Params*) {
    RestfulResult result(QStringLiteral("device/dpiList"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    if (!reachMouse(pinned, result, &copy))
        return result;
    QLOG_DEBUG() << "byte 25: " << copy.dpiTableIx;
    const GameDpiTables::Table* table = GameDpiTables::instance().table(copy.dpiTableIx);
    if (!table) {
        noValue(result);
        return result;
    }
    QJsonArray steps;
    QJsonArray selected;
    for (int n = 0; n < GameDpiTables::kStepCount; ++n) {
        steps.append((*table)[size_t(n)]);
        // Bit n of dpiSelectMask marks step n as selected. A mask of 0b101 lists steps 0 and 2.
        if (copy.dpiSelectMask & (1 << n))
            selected.append((*table)[size_t(n)]);
    }
    // A gear outside 0..kStepCount-1 is shown as a current DPI of 0.
    const int step = copy.dpiGear >= 0 && copy.dpiGear < GameDpiTables::kStepCount
                         ? (*table)[size_t(copy.dpiGear)]
                         : 0;
    result.success(kDone, compact(QJsonObject{{QStringLiteral("dpiList"), steps},
                                              {QStringLiteral("sleectList"), selected},
                                              {QStringLiteral("currentDpi"), step},
                                              {QStringLiteral("sensorId"), copy.dpiTableIx}}));
    return result;
}

RestfulResult Handle_Game::setDpList(const Params* params) {
    RestfulResult result(QStringLiteral("device/setDpList"));
    if (!params || !params->contains(QStringLiteral("sleectList"))) {
        noValue(result);
        return result;
    }
    // The list arrives as comma-separated text, such as "800,1600", rather than as an array.
    const QString text = params->value(QStringLiteral("sleectList")).toString();
    QLOG_DEBUG() << "sleect List: " << text;
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    const GameDpiTables::Table* table = GameDpiTables::instance().table(copy.dpiTableIx);
    if (!table) {
        noValue(result);
        return result;
    }
    int mask = 0;
    // Every step equal to a listed value sets its bit, and values found in no step are ignored.
    // With 800 at step 1 and 1600 at step 2, "800,1600" gives mask 0b110, which is 6.
    for (const QString& part : text.split(QLatin1Char(','))) {
        const int value = part.toInt();
        for (int n = 0; n < GameDpiTables::kStepCount; ++n) {
            if ((*table)[size_t(n)] == value)
                mask |= 1 << n;
        }
    }
    // A mask without any step would leave the mouse with no DPI to switch to.
    if (mask == 0) {
        noValue(result);
        return result;
    }
    QLOG_DEBUG() << "device/setDpList"
                 << " dpiList " << mask;
    // The mask alone is written; the current DPI is not changed here.
    listener->setDpiList(mask);
    result.success(kDone);
    return result;
}

RestfulResult Handle_Game::setCurrentDpi(const Params* params) {
    RestfulResult result(QStringLiteral("device/setCurrentDpi"));
    if (!params || !params->contains(QStringLiteral("currentDpi"))) {
        noValue(result);
        return result;
    }
    const int value = params->value(QStringLiteral("currentDpi")).toInt();
    QLOG_DEBUG() << "currentDpi: " << value;
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    // A null table leaves the loop unrun and index at -1, so the request answers noValue without
    // writing anything.
    const GameDpiTables::Table* table = GameDpiTables::instance().table(copy.dpiTableIx);
    int index = -1;
    // The first step equal to the value wins, and its position is the index sent to the mouse.
    for (int n = 0; table && n < GameDpiTables::kStepCount; ++n) {
        if ((*table)[size_t(n)] == value) {
            index = n;
            break;
        }
    }
    if (index < 0) {
        noValue(result);
        return result;
    }
    QLOG_DEBUG() << "device/setCurrentDpi"
                 << " dpiIx " << index;
    listener->setCurrentDpiIndex(index);
    result.success(kDone);
    return result;
}

RestfulResult Handle_Game::reset(const Params*) {
    RestfulResult result(QStringLiteral("device/reset"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    // A reset needs no settings report: it asks the mouse for a fresh one.
    GameDevListener* listener = reachMouse(pinned, result, nullptr);
    if (!listener)
        return result;
    // The reset is sent even when no settings report has arrived yet, because reachMouse skips
    // that check without a copy.
    listener->resetDevice();
    result.success(kDone);
    return result;
}
