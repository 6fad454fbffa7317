/*
 * Tests GameDevListener, which mirrors a gaming mouse's 64-byte settings report, pushes changed
 * values to the main window and writes edited settings back over HID. Each test opens the mouse on
 * FakeHidBackend, registers the listener in RunEnv and records the main window's slot calls
 * through MainWindowCalls. Parsing tests feed reports straight to parseSettings, then deliver
 * posted events so queued pushes reach the recorder. Setter tests compare the single write a
 * setter makes with the report it edited. Thread tests start the listener's read loop on queued or
 * scripted replies and check identification, deregistration on unplug, stopping, and that query
 * exchanges and the loop never read the handle at the same time.
 */
#include "support/FakeHidBackend.h"
#include "support/HidTestSupport.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/GameDpiTables.h"
#include "logic/common/HidHelper.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using namespace hidtest;

namespace {

constexpr int kVid = 0x2345;
constexpr int kPid = 0x6789;
const std::string kPath = "/dev/hidraw-mouse";

/// The main-window slots the listener pushes to, each with the word its pushes are shown by.
const QList<QPair<QByteArray, QString>> kPushSlots{{"setCurrentDpi(int, int)", "dpi"},
                                                   {"setRptRate(int, int)", "rate"},
                                                   {"setBattery(int)", "battery"},
                                                   {"setLightingEffect(int, int)", "lighting"}};

QList<QByteArray> pushSignatures() {
    QList<QByteArray> signatures;
    for (const auto& [signature, word] : kPushSlots)
        signatures << signature;
    return signatures;
}

using Bytes = std::map<int, int>;

/// A 64-byte settings report: byte 2 echoes the settings request, byte 3 gives a length.
QByteArray settingsReport(const Bytes& bytes) {
    QByteArray report(64, '\0');
    report[2] = 0x01;
    report[3] = 0x3C;
    for (const auto& [index, value] : bytes)
        report[index] = char(value);
    return report;
}

// Widens each byte through uchar so values of 0x80 and above come out as 128 to 255 instead of
// negative.
std::vector<int> toVector(const QByteArray& bytes) {
    std::vector<int> values;
    for (char c : bytes)
        values.push_back(uchar(c));
    return values;
}

/// A gaming-mouse context opened on the fake backend, its listener not started, and a main
/// window that records pushes.
class GameDevListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears RunEnv's registries before anything is opened so entries from an earlier test
        // cannot be found.
        clearRunEnv();
        TestFactory::instance().reset();
        backend = std::make_unique<FakeHidBackend>();
        backend->addEntry({kPath, kVid, kPid, L"Acme", L"Mouse", L"", 0xFF00, 1, 0, 0});
        auto* ctx = new DeviceContext;
        // The -1 arguments leave the remaining match criteria open, so the one fake entry added
        // above is the device opened.
        ctx->device = HidHelper::instance().openByIds(kVid, kPid, -1, -1, -1);
        ASSERT_NE(ctx->device, nullptr);
        listener = new GameDevListener(ctx);
        ctx->listener = listener;
        context.reset(ctx);
        // Registers the listener and an empty message list under the device key while holding the
        // same lock the listener uses for these maps.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceListeners.insert(ctx->device->key, listener);
        RunEnv::deviceMessages.insert(ctx->device->key, {});
    }
    void TearDown() override {
        // Destroys the context first, then delivers deferred deletions so objects released with
        // deleteLater are gone before RunEnv is cleared.
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearRunEnv();
    }

    QStringList pushesAfter(const QByteArray& report) {
        // Clears earlier calls so the result holds only what this one report pushed.
        window.clear();
        listener->parseSettings(report);
        // Pushes reach the main window as posted events, so they are delivered here before the
        // recorder is read.
        QCoreApplication::sendPostedEvents();
        return pushes();
    }
    /// The pushes that reached the main window, in order, as "<word> <values…>".
    QStringList pushes() const {
        QStringList shown;
        for (const testsupport::MainWindowCalls::Call& call : window.calls()) {
            QStringList parts;
            // Finds the word whose signature begins with the call name and an opening parenthesis,
            // so one slot name cannot match another that merely starts the same way.
            for (const auto& [signature, word] : kPushSlots)
                if (signature.startsWith(call.name + '('))
                    parts << word;
            for (const QVariant& value : call.args)
                parts << value.toString();
            shown << parts.join(QLatin1Char(' '));
        }
        return shown;
    }
    QList<QByteArray> writes() const { return backend->writes(kPath); }

    std::unique_ptr<FakeHidBackend> backend;
    std::unique_ptr<DeviceContext> context;
    GameDevListener* listener = nullptr;
    testsupport::MainWindowCalls window{pushSignatures()};
};

// Byte 6 0xAE is 101 011 10 in binary: bits 0 to 1 give report rate 2, bits 2 to 4 sleep timer 3,
// bits 5 to 7 DPI step 5.
TEST_F(GameDevListenerTest, ParsesTheBitFieldsOfASettingsReport) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(const GameMouseSettings&)> check;
    };
    const std::vector<Case> cases = {
        {"byte 6 holds rate, sleep timer and DPI step",
         {{6, 0xAE}},
         [](const GameMouseSettings& s) {
             EXPECT_EQ(s.rptRateIx, 2);
             EXPECT_EQ(s.sleepTmrIx, 3);
             EXPECT_EQ(s.dpiGear, 5);
         }},
        {"byte 7 all flags set, kept bits ignored",
         {{7, 0xFF}},
         [](const GameMouseSettings& s) {
             EXPECT_EQ(s.idleIx, 3);
             EXPECT_TRUE(s.lightingOnOff);
             EXPECT_TRUE(s.sleepEn);
             EXPECT_TRUE(s.gameModeEn);
         }},
        {"byte 7 only the sleep flag",
         {{7, 0x08}},
         [](const GameMouseSettings& s) {
             EXPECT_EQ(s.idleIx, 0);
             EXPECT_FALSE(s.lightingOnOff);
             EXPECT_TRUE(s.sleepEn);
             EXPECT_FALSE(s.gameModeEn);
         }},
        {"battery, masks, table and lighting",
         {{5, 87}, {8, 0x81}, {25, 3}, {26, 0xF0}, {27, 0x1A}},
         [](const GameMouseSettings& s) {
             EXPECT_EQ(s.battery, 87);
             EXPECT_EQ(s.keyMask, 0x81);
             EXPECT_EQ(s.dpiTableIx, 3);
             EXPECT_EQ(s.dpiSelectMask, 0xF0);
             EXPECT_EQ(s.lightingEffect, 0x1A);
         }},
        {"effect parameters from bytes 32 to 38",
         {{31, 0x99}, {32, 0x11}, {35, 0x44}, {38, 0x77}, {39, 0x99}},
         [](const GameMouseSettings& s) {
             const std::array<int, 7> expected{0x11, 0, 0, 0x44, 0, 0, 0x77};
             EXPECT_EQ(s.effectParams, expected);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener->parseSettings(settingsReport(c.bytes));
        c.check(listener->copySettings());
    }
}

// A default-built settings object reports -1 for the DPI index and the report rate index.
TEST_F(GameDevListenerTest, SettingsJsonCarriesItsFourKeys) {
    GameMouseSettings settings;
    settings.dpi = 1600;
    settings.enableLight = 1;
    const QJsonObject json = QJsonDocument::fromJson(settings.settingsJson().toUtf8()).object();
    EXPECT_EQ(json.value("dpi").toInt(), 1600);
    EXPECT_EQ(json.value("dpiIndex").toInt(), -1);
    EXPECT_EQ(json.value("rptRateIx").toInt(), -1);
    EXPECT_TRUE(json.value("enableLight").toBool());
}

// The first report only fills the mirror. The second changes byte 6 to 0xE3, giving DPI step 7 and
// rate index 3, the battery to 40, and lighting 0x02 to 0x13, shown as its two nibbles 1 and 3;
// the pushes come in that order, each with a value looked up for its index. Repeating the report
// changes nothing, so nothing is pushed.
TEST_F(GameDevListenerTest, FirstReportFillsTheMirrorAndLaterOnesPushChangesInOrder) {
    EXPECT_TRUE(pushesAfter(settingsReport({{5, 50}, {6, 0x00}, {25, 4}, {27, 0x02}})).isEmpty());
    EXPECT_EQ(pushesAfter(settingsReport({{5, 40}, {6, 0xE3}, {25, 4}, {27, 0x13}})),
              QStringList({"dpi 7 12000", "rate 3 125", "battery 40", "lighting 1 3"}));
    EXPECT_TRUE(pushesAfter(settingsReport({{5, 40}, {6, 0xE3}, {25, 4}, {27, 0x13}})).isEmpty());
}

// After a reset the next report updates the mirror, battery 60 included, but pushes only its
// lighting change; the following report pushes normally again, and the reset itself was the single
// write.
TEST_F(GameDevListenerTest, ResetHoldsBackOneReportsPushesButNotLighting) {
    pushesAfter(settingsReport({{5, 50}, {6, 0x00}, {27, 0x02}}));
    ASSERT_TRUE(listener->resetDevice());
    EXPECT_EQ(pushesAfter(settingsReport({{5, 60}, {6, 0x21}, {27, 0x03}})),
              QStringList({"lighting 0 3"}));
    EXPECT_EQ(listener->copySettings().battery, 60);
    EXPECT_EQ(pushesAfter(settingsReport({{5, 70}, {6, 0x21}, {27, 0x03}})),
              QStringList({"battery 70"}));
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().first().toHex(), "0055aa04");
}

// Filling every byte with 0x80 plus its index shows where each report byte lands: write byte i
// carries report byte i+1 from write byte 5 on, the last write byte is zero, and byte 6 0xE0
// becomes 0xE1 with rate index 1.
TEST_F(GameDevListenerTest, SettingsWriteCarriesTheReportShiftedByOne) {
    QByteArray report(64, '\0');
    for (int i = 0; i < 64; ++i)
        report[i] = char(0x80 + i);
    report[2] = 0x01;
    report[3] = 0x3A;
    report[6] = char(0xE0);
    listener->parseSettings(report);
    listener->setRptRate(1);
    ASSERT_EQ(writes().size(), 1);
    const std::vector<int> sent = toVector(writes().first());
    ASSERT_EQ(sent.size(), 64u);
    std::vector<int> expected = {0x00, 0x55, 0xAA, 0x02, 0x38, 0xE1};
    for (int i = 7; i < 64; ++i)
        expected.push_back(0x80 + i);
    expected.push_back(0);
    EXPECT_EQ(sent, expected);
}

TEST_F(GameDevListenerTest, SettersChangeOnlyTheirFields) {
    struct Case {
        const char* name;
        Bytes before;
        std::function<void(GameDevListener&)> set;
        // Setters are checked on write bytes 5 to 62 against the edited report's bytes 6 to 63, so
        // the fixed head of the write is left out.
        Bytes after; // report bytes, as the write carries them one place earlier
    };
    Bytes effects;
    for (int i = 32; i <= 38; ++i)
        effects[i] = 0x25;
    Bytes effectsSlower;
    for (int i = 32; i <= 38; ++i)
        effectsSlower[i] = 0x15;
    Bytes mixed = {{32, 0x3A}, {33, 0xF0}, {34, 0x01}, {35, 0x00},
                   {36, 0x77}, {37, 0x9C}, {38, 0xFF}};
    Bytes reset;
    for (int i = 32; i <= 38; ++i)
        reset[i] = 0x25;
    const std::vector<Case> cases = {
        {"pending setting in slot 3",
         {{8, 0x01}},
         [](GameDevListener& l) { l.setPendingSetting(8, 0xAB, 0xCD); },
         {{8, 0x09}, {15, 0xAB}, {16, 0xCD}}},
        {"pending setting with an empty mask takes slot 0",
         {},
         [](GameDevListener& l) { l.setPendingSetting(0, 0x11, 0x22); },
         {{9, 0x11}, {10, 0x22}}},
        {"clear pending keeps the slot bytes",
         {{8, 0xFF}, {15, 0xAB}, {16, 0xCD}},
         [](GameDevListener& l) { l.clearPendingSetting(8); },
         {{8, 0xF7}, {15, 0xAB}, {16, 0xCD}}},
        {"lighting speed keeps colours", effects, [](GameDevListener& l) { l.setLightingSpeed(1); },
         effectsSlower},
        {"reset lighting effect", mixed, [](GameDevListener& l) { l.resetLightingEffect(); },
         reset},
        {"report rate taken modulo four",
         {{6, 0xFF}},
         [](GameDevListener& l) { l.setRptRate(5); },
         {{6, 0xFD}}},
        {"sleep timer", {{6, 0xFF}}, [](GameDevListener& l) { l.setSleepTmr(2); }, {{6, 0xEB}}},
        {"DPI step", {{6, 0x03}}, [](GameDevListener& l) { l.setCurrentDpiIndex(6); }, {{6, 0xC3}}},
        {"idle time keeps the flags",
         {{7, 0xFC}},
         [](GameDevListener& l) { l.setidleTime(2); },
         {{7, 0xFE}}},
        {"lighting off",
         {{7, 0xFF}},
         [](GameDevListener& l) { l.setLightingOnOff(false); },
         {{7, 0xFB}}},
        {"sleep on", {}, [](GameDevListener& l) { l.setSleepEn(true); }, {{7, 0x08}}},
        {"game mode on", {}, [](GameDevListener& l) { l.setGameModeEnOnOff(true); }, {{7, 0x10}}},
        {"DPI list", {}, [](GameDevListener& l) { l.setDpiList(0x5A); }, {{26, 0x5A}}},
        {"DPI step and list",
         {},
         [](GameDevListener& l) { l.setDpiIndexAndList(1, 0x03); },
         {{6, 0x20}, {26, 0x03}}},
        {"lighting byte whole",
         {{27, 0xE0}},
         [](GameDevListener& l) { l.setLightingEffect(0x14); },
         {{27, 0x14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new backend and listener, so the write count starts at zero and
        // no case sees an earlier case's edits.
        TearDown();
        SetUp();
        listener->parseSettings(settingsReport(c.before));
        c.set(*listener);
        ASSERT_EQ(writes().size(), 1);
        QByteArray expected = settingsReport(c.before);
        for (const auto& [index, value] : c.after)
            expected[index] = char(value);
        EXPECT_EQ(writes().first().mid(5, 58).toHex(), expected.mid(6, 58).toHex());
    }
}

// The second write still carries the sleep flag from the first setter: write byte 6 is report byte
// 7 and write byte 25 is report byte 26.
TEST_F(GameDevListenerTest, SettersAfterEachOtherKeepEarlierEdits) {
    listener->parseSettings(settingsReport({}));
    listener->setSleepEn(true);
    listener->setDpiList(0x0F);
    ASSERT_EQ(writes().size(), 2);
    EXPECT_EQ(uchar(writes().last()[6]), 0x08);
    EXPECT_EQ(uchar(writes().last()[25]), 0x0F);
}

// A report naming DPI table 7 is ignored as a whole: nothing is pushed, and the table index and
// DPI step keep their earlier values even though byte 6 changed.
TEST_F(GameDevListenerTest, OutOfRangeTableAndMaskChangeNothing) {
    pushesAfter(settingsReport({{6, 0x20}, {25, 1}}));
    EXPECT_TRUE(pushesAfter(settingsReport({{6, 0xE0}, {25, 7}})).isEmpty());
    const GameMouseSettings settings = listener->copySettings();
    EXPECT_EQ(settings.dpiTableIx, 1);
    EXPECT_EQ(settings.dpiGear, 1);
    EXPECT_EQ(pushesAfter(settingsReport({{6, 0xE0}, {25, 1}})), QStringList({"dpi 7 8000"}));
    EXPECT_EQ(GameDpiTables::instance().table(5), nullptr);
    EXPECT_EQ(GameDpiTables::instance().table(-1), nullptr);

    // Mask 0x100 lies beyond the mask byte, so neither call writes anything.
    listener->setPendingSetting(0x100, 1, 2);
    listener->clearPendingSetting(0x100);
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(GameDevListenerTest, SettersAreRefusedBeforeASettingsReport) {
    QByteArray info(64, '\0');
    info[4] = 'M';
    // An info reply alone does not open the setters; they need the mirror a settings report fills.
    listener->parseInfo(info);
    listener->setRptRate(1);
    listener->setLightingSpeed(3);
    listener->setPendingSetting(1, 2, 3);
    EXPECT_TRUE(writes().isEmpty());
}

// The name starts at byte 4 and ends at the first zero byte; the model index is read little-endian
// from bytes 24 and 25, so 0x34, 0x12 give 0x1234.
TEST_F(GameDevListenerTest, InfoNameStopsAtZeroOrTheEndOfTheReply) {
    QByteArray info(64, '\0');
    info.replace(4, 5, "Mouse");
    info[24] = char(0x34);
    info[25] = char(0x12);
    listener->parseInfo(info);
    EXPECT_EQ(listener->deviceName(), "Mouse");
    EXPECT_EQ(listener->modelIndex(), 0x1234);

    // With no zero byte the name runs to the end of the reply, 60 characters from byte 4 on,
    // taking in bytes 24 and 25 as well; each 0xE9 byte becomes the character U+00E9.
    QByteArray full(64, char(0xE9));
    full[24] = char(0x02);
    full[25] = char(0x01);
    listener->parseInfo(full);
    EXPECT_EQ(listener->deviceName().size(), 60);
    EXPECT_EQ(listener->deviceName().at(0), QChar(0xE9));
    EXPECT_EQ(listener->modelIndex(), 0x0102);
}

TEST_F(GameDevListenerTest, IdentifiesReadsAndDeregistersWhenUnplugged) {
    std::atomic<int> added{0};
    std::atomic<int> removed{0};
    QObject::connect(listener, &IDeviceListener::newDevice, [&](DeviceContext*) { ++added; });
    QObject::connect(listener, &IDeviceListener::deleteDevice, [&](DeviceContext*) { ++removed; });
    // Queued in order: an info reply naming "GM" with model index 7 in byte 24, two settings
    // reports, then a read result of -1 that ends the loop as an unplug.
    backend->queueReport(kPath, {0, 0, 0, 0, 'G', 'M', 0, 0, 0, 0, 0, 0,    0,
                                 0, 0, 0, 0, 0,   0,   0, 0, 0, 0, 0, 0x07, 0x00});
    backend->queueReport(kPath, toVector(settingsReport({{5, 90}, {6, 0x00}})));
    backend->queueReport(kPath, toVector(settingsReport({{5, 80}, {6, 0x00}})));
    backend->queueResult(kPath, -1);
    listener->startListen();
    // Waits for the unplug before the push, because the removal comes at the end of the queue
    // while the push must still be delivered through the event loop.
    ASSERT_TRUE(testsupport::waitUntil([&] { return removed.load() == 1; }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.calls().size() == 1; }, 30000));
    listener->stopListen();

    EXPECT_EQ(added.load(), 1);
    EXPECT_EQ(TestFactory::instance().devicesCreated(), 1);
    EXPECT_EQ(context->device->modelCode(), 100);
    EXPECT_EQ(listener->deviceName(), "GM");
    EXPECT_EQ(listener->modelIndex(), 7);
    // The first settings report only fills the mirror, so only the second report's battery change
    // from 90 to 80 is pushed.
    EXPECT_EQ(pushes(), QStringList({"battery 80"}));
    const QList<QByteArray> sent = writes();
    ASSERT_GE(sent.size(), 2);
    // The loop asks first for the info reply and then for the settings report.
    EXPECT_EQ(sent[0].toHex(), "0055aa00");
    EXPECT_EQ(sent[1].toHex(), "0055aa01");
    // On unplug the listener and its message list are taken out of RunEnv while the device context
    // stays registered.
    QMutexLocker lock(&RunEnv::deviceLock());
    EXPECT_FALSE(RunEnv::deviceListeners.contains(context->device->key));
    EXPECT_FALSE(RunEnv::deviceMessages.contains(context->device->key));
    EXPECT_TRUE(RunEnv::deviceContexts.contains(context->device->key));
}

// With byte 2 of the settings reply cleared, no device is created and no context is registered,
// yet the loop still reads and parses the later report with battery 33.
TEST_F(GameDevListenerTest, ReplyWithoutTheEchoLeavesTheMouseUnidentified) {
    QByteArray reply = settingsReport({});
    reply[2] = 0x00;
    backend->queueReport(kPath, {0, 0, 0, 0, 'G'});
    backend->queueReport(kPath, toVector(reply));
    backend->queueReport(kPath, toVector(settingsReport({{5, 33}})));
    listener->startListen();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return listener->copySettings().battery == 33; }, 10000));
    listener->stopListen();
    EXPECT_EQ(TestFactory::instance().devicesCreated(), 0);
    QMutexLocker lock(&RunEnv::deviceLock());
    EXPECT_FALSE(RunEnv::deviceContexts.contains(context->device->key));
}

TEST_F(GameDevListenerTest, CommandsWriteTheirRequests) {
    struct Case {
        const char* name;
        std::function<void(GameDevListener&)> call;
        QByteArray hex;
    };
    const std::vector<Case> cases = {
        {"refresh asks for the settings", [](GameDevListener& l) { l.refresh(); }, "0055aa01"},
        {"paste", [](GameDevListener& l) { l.paste(); }, "0a05a1011910"},
        {"enter", [](GameDevListener& l) { l.enter(); }, "0a05a1002803"},
        {"reset", [](GameDevListener& l) { EXPECT_TRUE(l.resetDevice()); }, "0055aa04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = writes().size();
        c.call(*listener);
        ASSERT_EQ(writes().size(), before + 1);
        EXPECT_EQ(writes().last().toHex(), c.hex);
    }
}

TEST_F(GameDevListenerTest, ParseResetReadsOneSettingsReport) {
    listener->parseSettings(settingsReport({{5, 10}}));
    backend->queueReport(kPath, toVector(settingsReport({{5, 20}})));
    // parseReset writes the settings request and reads the queued reply itself, taking the battery
    // from 10 to 20.
    listener->parseReset();
    EXPECT_EQ(writes().last().toHex(), "0055aa01");
    EXPECT_EQ(listener->copySettings().battery, 20);
}

// A query thread's exchanges and the reading thread never read the handle at once: hidapi
// allows one reader, and the reply a query asked for must reach that query, not the loop.
TEST_F(GameDevListenerTest, QueryExchangesWaitForTheReadingThread) {
    // replyTo answers each request with its scripted reply, so the loop and the query thread can
    // both ask for the same replies.
    QByteArray info(64, '\0');
    info.replace(4, 2, "GM");
    backend->replyTo(kPath, QByteArray::fromHex("0055aa00"), info);
    backend->replyTo(kPath, QByteArray::fromHex("0055aa01"), settingsReport({{5, 20}}));
    listener->startListen();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return listener->copySettings().battery == 20; }, 10000));
    std::atomic<int> rounds{0};
    std::thread query([&] {
        for (int i = 0; i < 5; ++i) {
            // The battery is set to 1 first, so a value of 20 afterwards proves this thread read
            // the reply to its own request.
            listener->parseSettings(settingsReport({{5, 1}}));
            listener->parseReset();
            if (listener->copySettings().battery != 20)
                return;
            listener->identify();
            ++rounds;
        }
    });
    const bool done = testsupport::waitUntil([&] { return rounds.load() == 5; }, 10000);
    listener->stopListen(); // ends a query read that lost its reply, if any
    query.join();
    EXPECT_TRUE(done) << "a query's reply was read by the reading thread";
    // Across the loop and all five rounds no two reads were in progress at once, and stopping
    // closes the handle once.
    EXPECT_EQ(backend->mostConcurrentReads(), 1);
    EXPECT_EQ(backend->closes(kPath), 1);
}

TEST_F(GameDevListenerTest, ADeviceRegisteredAlreadyIsLeftAlone) {
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        // With the context already registered the started thread exits without sending any
        // request.
        RunEnv::deviceContexts.insert(context->device->key, context.get());
    }
    listener->startListen();
    ASSERT_TRUE(listener->wait(10000));
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(GameDevListenerTest, StopEndsAnIdleReadAndClosesTheHandle) {
    listener->startListen();
    // The first write shows the loop is running, so the stop has to end a read that is waiting for
    // a reply.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !writes().isEmpty(); }, 10000));
    listener->stopListen();
    EXPECT_TRUE(listener->isFinished());
    EXPECT_EQ(backend->closes(kPath), 1);
    // Stopping clears the handle, so a later command has nothing to write to.
    EXPECT_EQ(context->device->handle, nullptr);
    // Without a handle a command reaches nothing.
    const int before = writes().size();
    listener->refresh();
    EXPECT_EQ(writes().size(), before);
}

} // namespace
