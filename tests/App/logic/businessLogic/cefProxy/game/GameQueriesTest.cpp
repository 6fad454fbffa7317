/*
 * Checks the gaming-mouse queries of Handle_Game end to end. Each test feeds the fixture's
 * GameDevListener a 64-byte settings report, usually kBase with a few bytes changed by with, then
 * runs a query by name through the registry. It then inspects the answer, the bytes of the latest
 * HID write, or the custom_key text of the settings record. Getters must answer from the decoded
 * report, setters must add exactly one write, and refusals must add none. Two tests run
 * setKeyBoard from several threads while reports keep arriving, and check that device and record
 * end up agreeing.
 */
#include "GameQueriesFixture.h"

#include "device/IDeviceListener.h"
#include "support/DeviceDoubles.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using gametest::Bytes;
using Params = QMap<QString, QVariant>;

// One row of the expected registry: a query name and the description it must carry, both given as
// UTF-8 text.
struct Row {
    const char* name;
    const char* description;
};

// Each of these names must be found under registry id 1, the same id the fixture's call looks up.
const Row kTable[] = {
    {"device/rptRateIx", "获取回报率"},
    {"device/setRptRateIx", "设置回报率"},
    {"device/idleTime", "闲置时间"},
    {"device/setIdleTime", "设置闲置时间"},
    {"device/sleepTmr", "睡眠时间"},
    {"device/selSleepTmr", "设置睡眠时间"},
    {"device/sleepEn", "移动唤醒"},
    {"device/setSleepEn", "设置移动唤醒"},
    {"device/gameModeEn", "游戏模式"},
    {"device/setGameModeEn", "设置游戏模式"},
    {"device/lightingOnOff", "灯光开关"},
    {"device/setLightingOnOff", "设置灯光开关"},
    {"device/showLightingEffect", "是否显示灯效"},
    {"device/lightingEffect", "灯效设置"},
    {"device/setLightingEffect", "设置灯光灯效"},
    {"device/lightingSppedt", "灯光快慢"},
    {"device/setLightingSppedt", "设置灯光快慢"},
    {"device/resetLightingEffect", "重置灯光"},
    {"device/dpiList", "dpi设置"},
    {"device/setDpList", "修改dpi列表"},
    {"device/setCurrentDpi", "修改dpi"},
    {"device/keyBoard", "按键设置"},
    {"device/setKeyBoard", "设置按键"},
    {"device/reset", "设备重置"},
    {"device/battery", "设备重置"},
};

// A report of a settled mouse: rate 500 Hz, sensor 0, steps 0 and 4 selected, static red.
const Bytes kBase = {{5, 80}, {6, 0x01}, {7, 0x04}, {25, 0}, {26, 0x11}, {27, 0x10}, {32, 0x15}};

// Takes bytes by value and overwrites or adds each key of more, so a case changes only the bytes
// it names; e.g. with(kBase, {{6, 0x02}}) keeps byte 5 at 80 and byte 7 at 0x04 but sets byte 6 to
// 0x02.
Bytes with(Bytes bytes, const Bytes& more) {
    for (const auto& [k, v] : more)
        bytes[k] = v;
    return bytes;
}

using GameQueries = GameQueriesFixture;

// SetUp clears the registry before building the handler, so the size checked here counts only what
// that handler's construction registers.
TEST_F(GameQueries, RegistersTheTwentyFiveQueriesOnWorkers) {
    EXPECT_EQ(IDistributor::instance().size(), 25);
    QStringList order;
    for (const Row& row : kTable) {
        const auto entry = IDistributor::instance().find(1, QString::fromUtf8(row.name));
        ASSERT_TRUE(entry) << row.name;
        EXPECT_EQ(entry->description, QString::fromUtf8(row.description)) << row.name;
        // A false flag lets the bridge run the handler off the main thread, which the threaded
        // tests below depend on.
        EXPECT_FALSE(entry->runOnMainThread) << row.name;
    }

    // Each answers success with its parameters once the mouse has reported.
    feed(kBase);
    // Parameters each setter accepts against kBase, so every entry must answer code 0 with the
    // success text.
    const std::vector<std::pair<const char*, Params>> calls = {
        {"device/rptRateIx", {}},
        {"device/setRptRateIx", {{"rpt", "500"}}},
        {"device/idleTime", {}},
        {"device/setIdleTime", {{"idleTime", "60"}}},
        {"device/sleepTmr", {}},
        {"device/selSleepTmr", {{"timer", "40"}}},
        {"device/sleepEn", {}},
        {"device/setSleepEn", {{"isOpen", "1"}}},
        {"device/gameModeEn", {}},
        {"device/setGameModeEn", {{"gameModeEn", "true"}}},
        {"device/lightingOnOff", {}},
        {"device/setLightingOnOff", {{"isOpen", "0"}}},
        {"device/showLightingEffect", {}},
        {"device/lightingEffect", {}},
        {"device/setLightingEffect", {{"effect", "静态灯效"}, {"color", "blue"}}},
        {"device/lightingSppedt", {}},
        {"device/setLightingSppedt", {{"spped", "中"}}},
        {"device/resetLightingEffect", {}},
        {"device/dpiList", {}},
        {"device/setDpList", {{"sleectList", "800,1600"}}},
        {"device/setCurrentDpi", {{"currentDpi", "1600"}}},
        {"device/keyBoard", {}},
        {"device/setKeyBoard", {{"key2", "复制"}}},
        {"device/reset", {}},
        {"device/battery", {}},
    };
    // These calls go through the reference overload, which passes the map's address, so an empty
    // map still counts as parameters rather than as none.
    for (const auto& [name, params] : calls) {
        const RestfulResult result = call(QString::fromUtf8(name), params);
        EXPECT_EQ(result.code, 0) << name << " " << result.message.toStdString();
        EXPECT_EQ(result.message, QStringLiteral("操作成功")) << name;
    }
}

// Each case compares the getter's JSON text exactly, so key order and list contents matter. The
// rate index sits in the low two bits of byte 6: 0x02 picks entry 2 of [1000,500,250,125], giving
// 250. The sleep timer sits in bits 2 to 4: 0x1C >> 2 = 7, the last entry, 40.
TEST_F(GameQueries, GettersAnswerFromTheDecodedReport) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* data;
    };
    // Byte 7 holds the idle index in its low two bits (0x03 gives 180), wake on move in bit 3 and
    // lighting in bit 2. For dpi, byte 25 picks sensor 2 and its eight-step table. Byte 26 = 5
    // sets bits 0 and 2, selecting 1200 and 2400. Bits 5 to 7 of byte 6 give the current step:
    // 0x60 >> 5 = 3, which is 3000.
    const Case cases[] = {
        {"device/rptRateIx", {{6, 0x02}}, R"({"rpt":250,"rptList":[1000,500,250,125]})"},
        {"device/idleTime", {{7, 0x03}}, R"({"idleTime":180,"idleTimeList":[10,60,120,180]})"},
        {"device/sleepTmr", {{6, 0x1C}}, R"({"sleepList":[5,10,15,20,25,30,35,40],"timer":40})"},
        {"device/sleepEn", {{7, 0x08}}, R"({"isOpen":true})"},
        {"device/battery", {{5, 77}}, R"({"battery":77})"},
        {"device/lightingOnOff", {{7, 0x00}}, R"({"isOpen":false})"},
        {"device/dpiList",
         {{25, 2}, {26, 5}, {6, 0x60}},
         R"({"currentDpi":3000,"dpiList":[1200,2000,2400,3000,3600,6400,8000,10000],)"
         R"("sensorId":2,"sleectList":[1200,2400]})"},
    };
    // The report is fed again before each call, so a case sees only its own bytes over kBase and
    // nothing left by the previous case.
    for (const Case& c : cases) {
        feed(with(kBase, c.bytes));
        const RestfulResult result = call(QString::fromUtf8(c.name));
        EXPECT_EQ(result.data, QString::fromUtf8(c.data)) << c.name;
    }
    // Bit 4 of byte 7 is game mode. This getter answers in the result's object field and leaves
    // data empty, unlike the text getters above.
    feed(with(kBase, {{7, 0x10}}));
    const RestfulResult mode = call(QStringLiteral("device/gameModeEn"));
    EXPECT_TRUE(mode.data.isEmpty()) << "an object, not a text";
    EXPECT_EQ(mode.object, (QJsonObject{{QStringLiteral("gameModeEn"), true}}));

    // Effect-byte values with the effect and colour names the getter must report. 0x0A names no
    // listed effect and reads as an empty effect. The lists keep seven effects and five colours
    // whatever the byte holds.
    const QPair<int, QPair<const char*, const char*>> lighting[] = {
        {0x13, {"静态灯效", "purple"}},
        {0x02, {"流光", "green"}},
        {0xE5, {"LOGO幻彩", "green"}},
        {0x0A, {"", "green"}},
    };
    for (const auto& c : lighting) {
        feed(with(kBase, {{27, c.first}}));
        // QJsonDocument::fromJson yields an empty object for text that does not parse, so a
        // non-JSON answer fails every check below rather than crashing.
        const QJsonObject object = dataObject(call(QStringLiteral("device/lightingEffect")));
        EXPECT_EQ(object.value(QStringLiteral("effect")).toString(),
                  QString::fromUtf8(c.second.first))
            << c.first;
        EXPECT_EQ(object.value(QStringLiteral("color")).toString(),
                  QString::fromUtf8(c.second.second))
            << c.first;
        EXPECT_EQ(object.value(QStringLiteral("effectList")).toArray().size(), 7);
        EXPECT_EQ(object.value(QStringLiteral("colorList")).toArray().size(), 5);
    }
    // Bits 4 and 5 of byte 32 carry the speed: 0x05 is low and 0x25 high. 0x35 has no name and
    // reads as empty. kBase's 0x15 is the middle speed that the setter tests write.
    const QPair<int, const char*> speeds[] = {{0x25, "高"}, {0x35, ""}, {0x05, "低"}};
    for (const auto& c : speeds) {
        feed(with(kBase, {{32, c.first}}));
        EXPECT_EQ(dataObject(call(QStringLiteral("device/lightingSppedt")))
                      .value(QStringLiteral("speed"))
                      .toString(),
                  QString::fromUtf8(c.second))
            << c.first;
    }

    // Without the listener: the product's flag, as an object.
    EXPECT_EQ(call(QStringLiteral("device/showLightingEffect")).object,
              (QJsonObject{{QStringLiteral("noLightingEffect"), false}}));
    // The flag comes from the fixture's product record, so a change here shows on the next call
    // without any report being fed.
    product.noLightingEffect = true;
    EXPECT_EQ(call(QStringLiteral("device/showLightingEffect")).object,
              (QJsonObject{{QStringLiteral("noLightingEffect"), true}}));
}

TEST_F(GameQueries, SettersWriteTheSettingsReport) {
    // expected maps byte numbers, counted as written counts them, to the value the new write must
    // carry; bytes not listed are not compared.
    struct Case {
        const char* name;
        Bytes report;
        Params params;
        std::map<int, int> expected;
    };
    // Rate 125 on byte 6 = 0x1F puts index 3 in the low bits and keeps the rest, so 0x1F stays.
    // Timer 40 puts 7 in bits 2 to 4 beside rate bits 0x01, giving 0x1D. Idle 120 is index 2, so
    // 0x04 | 0x02 = 0x06. setSleepEn with "no" still sets bit 3, taking 0x04 to 0x0C.
    const std::vector<Case> cases = {
        {"device/setRptRateIx", kBase, {{"rpt", "500"}}, {{6, 0x01}}},
        {"device/setRptRateIx", with(kBase, {{6, 0x1F}}), {{"rpt", "125"}}, {{6, 0x1F}}},
        {"device/selSleepTmr", kBase, {{"timer", "40"}}, {{6, 0x1D}}},
        {"device/setIdleTime", kBase, {{"idleTime", "120"}}, {{7, 0x06}}},
        {"device/setSleepEn", kBase, {{"isOpen", "no"}}, {{7, 0x0C}}},
        {"device/setGameModeEn", kBase, {{"gameModeEn", "1"}}, {{7, 0x14}}},
        {"device/setLightingOnOff", kBase, {{"isOpen", "false"}}, {{7, 0x00}}},
        {"device/setDpList", kBase, {{"sleectList", "800,1600,abc"}}, {{26, 17}}},
        {"device/setCurrentDpi", with(kBase, {{25, 1}}), {{"currentDpi", "2400"}}, {{6, 0x81}}},
        {"device/setLightingEffect",
         with(kBase, {{27, 0x02}}),
         {{"effect", "静态灯效"}, {"color", "blue"}},
         {{27, 0x12}}},
        {"device/setLightingEffect",
         with(kBase, {{27, 0x02}}),
         {{"effect", "静态灯效"}},
         {{27, 0x10}}},
        {"device/setLightingEffect",
         with(kBase, {{27, 0xB2}}),
         {{"effect", "跑马"}, {"color", "x"}},
         {{27, 0xA3}}},
        {"device/setLightingEffect",
         with(kBase, {{27, 0x11}}),
         {{"color", "purple"}},
         {{27, 0x13}}},
        {"device/setLightingSppedt",
         with(kBase, {{32, 0x05}, {38, 0x3A}}),
         {{"spped", "中"}},
         {{32, 0x15}, {33, 0x10}, {38, 0x1A}}},
        {"device/resetLightingEffect",
         with(kBase, {{7, 0x0C}, {27, 0x13}}),
         {},
         {{7, 0x0C}, {27, 0x13}, {32, 0x25}, {35, 0x25}, {38, 0x25}}},
    };
    // In the later cases, "800,1600,abc" keeps the two listed steps and drops abc, so byte 26 = 17
    // (bits 0 and 4). 2400 on sensor 1 is step 4, so byte 6 = 4 << 5 | 0x01 = 0x81. The speed
    // setter puts 1 in bits 4 and 5 of bytes 32, 33 and 38 and keeps their low nibbles (0x3A
    // becomes 0x1A).
    for (const Case& c : cases) {
        feed(c.report);
        const int before = writeCount();
        const RestfulResult result = call(QString::fromUtf8(c.name), c.params);
        EXPECT_EQ(result.code, 0) << c.name << " " << result.message.toStdString();
        // An assert, not an expect: with no new write or with two, the byte checks would read the
        // wrong write, so the loop stops at that case.
        ASSERT_EQ(writeCount(), before + 1) << c.name;
        for (const auto& [k, v] : c.expected)
            EXPECT_EQ(written(k), v) << c.name << " byte " << k;
    }
    // The game-mode setter answers with an empty object, whereas its getter fills the object
    // field.
    feed(kBase);
    EXPECT_TRUE(
        call(QStringLiteral("device/setGameModeEn"), {{"gameModeEn", "0"}}).object.isEmpty());
    // The reset asks for a fresh report instead of writing settings.
    const int before = writeCount();
    EXPECT_EQ(call(QStringLiteral("device/reset")).code, 0);
    EXPECT_EQ(writeCount(), before + 1);
}

// Byte 8 is the mask of reassigned buttons: key2 0x02, key3 0x04, key5 0x08, key4 0x10. Each
// button has a two-byte slot: key1 9-10, key2 11-12, key3 13-14, key5 15-16, key4 17-18.
// custom_key stores each button's function index, e.g. 7 for 复制 and 9 for 播放/暂停.
TEST_F(GameQueries, KeyAssignments) {
    feed(kBase);
    ASSERT_EQ(call(QStringLiteral("device/setKeyBoard"), {{"key2", "复制"}}).code, 0);
    EXPECT_EQ(written(8), 0x02);
    EXPECT_EQ(written(11), 0x51);
    EXPECT_EQ(written(12), 0x06);
    EXPECT_EQ(setting.custom_key, QStringLiteral("[0,7,0,0,0,0]"));

    ASSERT_EQ(call(QStringLiteral("device/setKeyBoard"), {{"key4", "播放/暂停"}}).code, 0);
    EXPECT_EQ(written(17), 0x90);
    EXPECT_EQ(written(18), 0xCD);
    // The mask grows from 0x02 to 0x12 and then 0x1A although no new report is fed, so each write
    // keeps the buttons assigned by earlier calls.
    EXPECT_EQ(written(8), 0x12);
    EXPECT_EQ(setting.custom_key, QStringLiteral("[0,7,0,9,0,0]"));

    ASSERT_EQ(call(QStringLiteral("device/setKeyBoard"), {{"key5", "前进"}}).code, 0);
    EXPECT_EQ(written(15), 0x10);
    EXPECT_EQ(written(16), 0x10);
    EXPECT_EQ(written(8), 0x1A);

    // Its own function: the bit goes, the slot stays.
    feed(with(kBase, {{8, 0x04}, {13, 0x51}, {14, 0x19}}));
    setting.setValue(QStringLiteral("custom_key"), QVariant(QStringLiteral("[0,0,8,0,0,0]")));
    ASSERT_EQ(call(QStringLiteral("device/setKeyBoard"), {{"key3", "中键"}}).code, 0);
    EXPECT_EQ(written(8), 0x00);
    EXPECT_EQ(written(13), 0x51);
    EXPECT_EQ(written(14), 0x19);
    EXPECT_EQ(setting.custom_key, QStringLiteral("[0,0,0,0,0,0]"));

    // Substrings of real texts still match; only the first button parameter counts.
    setting.setValue(QStringLiteral("custom_key"), QVariant(QStringLiteral("[0,0,0,0,0,0]")));
    feed(kBase);
    // "dpi" matches DPI切换 as a substring; it is recorded as index 5, as the next check shows, and
    // key1's slot becomes 0xD0 0x00.
    ASSERT_EQ(call(QStringLiteral("device/setKeyBoard"), {{"key1", "dpi"}}).code, 0);
    EXPECT_EQ(written(9), 0xD0);
    EXPECT_EQ(written(10), 0x00);
    // QMap iterates keys in sorted order, so "_t" comes first and is skipped as no button, key2 is
    // applied and key5 is ignored. Key1's 5 remains from the call above.
    ASSERT_EQ(call(QStringLiteral("device/setKeyBoard"),
                   {{"_t", "1"}, {"key2", "复制"}, {"key5", "前进"}})
                  .code,
              0);
    EXPECT_EQ(setting.custom_key, QStringLiteral("[5,7,0,0,0,0]"));
    EXPECT_EQ(written(8) & 0x08, 0) << "key5 is not assigned";

    // The page's view: the mask from the report, the functions from the record.
    feed(with(kBase, {{8, 0x12}}));
    setting.setValue(QStringLiteral("custom_key"), QVariant(QStringLiteral("[0,7,0,9,0,0]")));
    EXPECT_EQ(dataObject(call(QStringLiteral("device/keyBoard"))),
              (QJsonObject{{"keyList", QJsonArray::fromStringList(Handle_Game::keyList())},
                           {"key1", "左键"},
                           {"key2", "复制"},
                           {"key3", "中键"},
                           {"key4", "播放/暂停"},
                           {"key5", "后退"},
                           {"key6", "DPI切换"}}));
    // Each of these records is read as if every stored index were 0: marked key2 and key4 show 左键,
    // while unmarked key5 keeps 后退.
    for (const char* broken : {"[1,2]", "abc", "{}"}) {
        setting.setValue(QStringLiteral("custom_key"), QVariant(QString::fromUtf8(broken)));
        const QJsonObject shown = dataObject(call(QStringLiteral("device/keyBoard")));
        EXPECT_EQ(shown.value("key2").toString(), QStringLiteral("左键")) << broken;
        EXPECT_EQ(shown.value("key4").toString(), QStringLiteral("左键")) << broken;
        EXPECT_EQ(shown.value("key5").toString(), QStringLiteral("后退")) << broken;
    }
    // A stored 11 names no function, so key2 is left out of the view instead of being shown with a
    // default.
    setting.setValue(QStringLiteral("custom_key"), QVariant(QStringLiteral("[0,11,0,0,0,0]")));
    EXPECT_FALSE(dataObject(call(QStringLiteral("device/keyBoard"))).contains("key2"));

    // keyAdapt maps a button name to its mask bit, ignoring letter case; key7 has no bit and gives
    // 0.
    EXPECT_EQ(Handle_Game::keyAdapt(QStringLiteral("KEY4")), 0x10);
    EXPECT_EQ(Handle_Game::keyAdapt(QStringLiteral("后退")), 0x08);
    EXPECT_EQ(Handle_Game::keyAdapt(QStringLiteral("key7")), 0);
}

// Each refused call must answer code 1 with the listed message, empty data and no new write. The
// two texts differ per query: a wrong key gives 请求没有参数 for setIdleTime but 请求中没有带有效参数 for
// setRptRateIx.
TEST_F(GameQueries, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        const char* name;
        Params params;
        Bytes report;
        const char* message;
    };
    // 333 and 41 are not in the rate and timer lists. 2500 is not a step of sensor 1. "900,abc"
    // selects no listed step, so nothing is written. A colour alone is refused while byte 27 holds
    // animated 0x01. The speed setter reads "spped", so "speed" is not found.
    const std::vector<Case> cases = {
        {"rate not listed", "device/setRptRateIx", {{"rpt", "333"}}, kBase, "请求中没有带有效参数"},
        {"rate no number", "device/setRptRateIx", {{"rpt", "abc"}}, kBase, "请求中没有带有效参数"},
        {"rate key missing", "device/setRptRateIx", {{"x", "1"}}, kBase, "请求中没有带有效参数"},
        {"idle key missing", "device/setIdleTime", {{"x", "1"}}, kBase, "请求没有参数"},
        {"sleep not listed",
         "device/selSleepTmr",
         {{"timer", "41"}},
         kBase,
         "请求中没有带有效参数"},
        {"dpi not in table",
         "device/setCurrentDpi",
         {{"currentDpi", "2500"}},
         with(kBase, {{25, 1}}),
         "请求中没有带有效参数"},
        {"current dpi missing",
         "device/setCurrentDpi",
         {{"x", "1"}},
         kBase,
         "请求中没有带有效参数"},
        {"empty selection",
         "device/setDpList",
         {{"sleectList", ""}},
         kBase,
         "请求中没有带有效参数"},
        {"no step selected",
         "device/setDpList",
         {{"sleectList", "900,abc"}},
         kBase,
         "请求中没有带有效参数"},
        {"effect of another language",
         "device/setLightingEffect",
         {{"effect", "Breathing"}},
         kBase,
         "请求中没有带有效参数"},
        {"unknown colour",
         "device/setLightingEffect",
         {{"effect", "静态灯效"}, {"color", "pink"}},
         kBase,
         "请求中没有带有效参数"},
        {"colour during an animated effect",
         "device/setLightingEffect",
         {{"color", "purple"}},
         with(kBase, {{27, 0x01}}),
         "请求中没有带有效参数"},
        {"no effect or colour",
         "device/setLightingEffect",
         {{"x", "1"}},
         kBase,
         "请求中没有带有效参数"},
        {"unmatched speed",
         "device/setLightingSppedt",
         {{"spped", "fast"}},
         kBase,
         "请求中没有带有效参数"},
        {"speed under the getter's key",
         "device/setLightingSppedt",
         {{"speed", "中"}},
         kBase,
         "请求中没有带有效参数"},
        {"empty key value", "device/setKeyBoard", {{"key2", ""}}, kBase, "请求中没有带有效参数"},
        {"unmatched key value",
         "device/setKeyBoard",
         {{"key2", "zzz"}},
         kBase,
         "请求中没有带有效参数"},
        {"no button parameter", "device/setKeyBoard", {{"_t", "1"}}, kBase, "请求中没有带有效参数"},
        {"no parameters", "device/setRptRateIx", {}, kBase, "请求没有参数"},
        {"no report yet", "device/setRptRateIx", {{"rpt", "500"}}, {}, "设备设置尚未读取"},
        {"no report yet, getter", "device/rptRateIx", {}, {}, "设备设置尚未读取"},
    };
    for (const Case& c : cases) {
        // A fresh listener state for the cases that need one without any report.
        if (c.report.empty()) {
            // The context's pointer is cleared before the delete, so it never holds a freed
            // listener. The new listener has decoded nothing, so both getter and setter report
            // that settings are not yet read.
            context->listener = nullptr;
            delete listener;
            listener = new GameDevListener(context.get());
            context->listener = listener;
        } else {
            feed(c.report);
        }
        const int before = writeCount();
        const RestfulResult result = call(QString::fromUtf8(c.name), c.params);
        EXPECT_EQ(result.code, 1) << c.what;
        EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_TRUE(result.data.isEmpty()) << c.what;
        EXPECT_EQ(writeCount(), before) << c.what;
    }
    feed(kBase);
    // With a null map, the speed setter answers no valid parameter and the rate setter answers no
    // parameters, as the rate setter did for an empty map.
    EXPECT_EQ(call(QStringLiteral("device/setLightingSppedt"), nullptr).message,
              QStringLiteral("请求中没有带有效参数"));
    EXPECT_EQ(call(QStringLiteral("device/setRptRateIx"), nullptr).message,
              QStringLiteral("请求没有参数"));

    // Another kind of listener, then no device at all.
    using OtherListener = testsupport::ListenerRecorder;
    // With a listener of another class on the context, gaming-mouse queries and reset refuse, but
    // showLightingEffect still answers code 0 because it does not need this listener.
    OtherListener other(context.get());
    context->listener = &other;
    RestfulResult result = call(QStringLiteral("device/setRptRateIx"), {{"rpt", "500"}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("当前设备不是游戏鼠标!"));
    EXPECT_EQ(call(QStringLiteral("device/reset")).code, 1);
    EXPECT_EQ(call(QStringLiteral("device/showLightingEffect")).code, 0);
    // The gaming listener goes back before `other` leaves scope, so TearDown never meets a context
    // pointing at a destroyed listener.
    context->listener = listener;
    // With no current device the queries answer 当前无设备!, yet showLightingEffect still answers, with
    // false.
    RunEnv::setCurrentDevice(nullptr);
    result = call(QStringLiteral("device/keyBoard"));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("当前无设备!"));
    EXPECT_EQ(call(QStringLiteral("device/showLightingEffect")).object,
              (QJsonObject{{QStringLiteral("noLightingEffect"), false}}));
}

// Six threads each assign a different button while a reader thread keeps re-parsing kBase. The
// record must end as [8,7,9,10,5,6], the six functions' indexes in button order, so no assignment
// may overwrite another's entry.
TEST_F(GameQueries, ParallelAssignmentsKeepEveryButton) {
    feed(kBase);
    const char* const functions[] = {"粘贴",     "复制",    "播放/暂停",
                                     "灯光切换", "DPI切换", "显示/恢复桌面"};
    std::atomic<int> done{0};
    std::atomic<bool> decoding{true};
    std::vector<std::thread> threads;
    // The listener's own thread keeps decoding reports meanwhile.
    std::thread reader([&] {
        while (decoding)
            listener->parseSettings(gametest::settingsReport(kBase));
    });
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            const QString key = QStringLiteral("key%1").arg(i + 1);
            call(QStringLiteral("device/setKeyBoard"), {{key, QString::fromUtf8(functions[i])}});
            ++done;
        });
    }
    // The record changes on this, the GUI thread: it must keep serving.
    EXPECT_TRUE(testsupport::waitUntil([&] { return done == 6; }, 20000));
    for (std::thread& thread : threads)
        thread.join();
    // The reader stops only after all six calls have ended, so every assignment overlaps report
    // decoding.
    decoding = false;
    reader.join();
    EXPECT_EQ(setting.custom_key, QStringLiteral("[8,7,9,10,5,6]"));
}

TEST_F(GameQueries, TwoAssignmentsOfOneButtonAgreeOnDeviceAndRecord) {
    feed(kBase);
    // The first request ("复制", code 0x06, stored 7) is held between its device command
    // and its store until the second ("粘贴", code 0x19, stored 8) has ended, or for half a
    // second when the second has to wait for it.
    std::atomic<int> commands{0};
    std::atomic<int> writes{0};
    std::atomic<bool> secondDone{false};
    // Counts HID writes so the test knows when the first request's device command has reached the
    // backend.
    backend->afterWrite = [&](const QByteArray&) { ++writes; };
    // Only the first command is held, since commands++ yields 0 once. It polls secondDone every 10
    // ms, at most 50 times.
    Handle_Game::setAfterKeyCommand([&] {
        if (commands++ != 0)
            return;
        for (int i = 0; i < 50 && !secondDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    std::atomic<bool> firstDone{false};
    std::thread first([&] {
        call(QStringLiteral("device/setKeyBoard"), {{"key2", QStringLiteral("复制")}});
        firstDone = true;
    });
    // The second request starts only after the first write, so the first's device command lands
    // first, and the second must win on both device and record.
    ASSERT_TRUE(testsupport::waitUntil([&] { return writes == 1; }, 10000));
    std::thread second([&] {
        call(QStringLiteral("device/setKeyBoard"), {{"key2", QStringLiteral("粘贴")}});
        secondDone = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return firstDone && secondDone; }, 20000));
    first.join();
    second.join();
    backend->afterWrite = nullptr;
    Handle_Game::setAfterKeyCommand({});
    // Byte 12 is key2's function code in its slot; 0x19 on the device and 8 in the record both
    // belong to 粘贴.
    EXPECT_EQ(written(12), 0x19) << "the later request is on the device";
    EXPECT_EQ(setting.custom_key, QStringLiteral("[0,8,0,0,0,0]")) << "and in the record";
}

} // namespace
