/*
 * Checks the contract of the base engine class: AsrResult defaults and log text, meta-type
 * registration, the random hex ids, the enumeration-to-text helpers, the WPGS switch read from the
 * bound device setting, callback ownership and socket creation. A minimal subclass exposes the
 * protected action, reconnect interval and callback, so tests can inspect what the base
 * constructor sets up without opening a connection. Each test builds its own engine. The test that
 * writes the shared configuration singleton sets the reconnect interval both before and after
 * construction, to show the engine reads it once.
 */
#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QAbstractSocket>
#include <QMetaType>
#include <QRegularExpression>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Records deliveries and reports its own destruction, to check the engine's ownership.
class FakeCallback : public IAsrCallback {
public:
    // The destructor writes through this pointer, so the flag must outlive the callback; the test
    // keeps its flags outside the engine's scope.
    explicit FakeCallback(bool* destroyed) : m_destroyed(destroyed) {}
    ~FakeCallback() override { *m_destroyed = true; }
    // Keeps every delivered result in arrival order and ignores the engine argument.
    void onResult(IAsrEngine*, const AsrResult& result) override { results.append(result); }
    QList<AsrResult> results;

private:
    bool* m_destroyed;
};

/// The least engine: exposes the base's protected state for inspection.
class ProbeEngine : public IAsrEngine {
public:
    // Engine type 1 with a local URL that is never opened, because every lifecycle override below
    // does nothing.
    ProbeEngine() : IAsrEngine(QStringLiteral("wss://127.0.0.1/asr"), 1) {}
    void open() override {}
    void start() override {}
    void stop() override {}
    void clean() override {}
    void sendAudio(QByteArray) override {}
    QString getContent() override { return {}; }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("probe"); }

    // Read-only views of the base's protected members, so tests can check state without driving
    // the engine.
    AsrModuleAction currentAction() const { return action; }
    int interval() const { return reconnectInterval; }
    IAsrCallback* heldCallback() const { return callback; }
};

// A default result has isFinish -1 and isCorrectFinish false. toString lists the four fields in a
// fixed order with a leading comma, even when both texts are empty.
TEST(AsrContract, ResultDefaultsAndLogText) {
    AsrResult result;
    EXPECT_EQ(result.isFinish, -1);
    EXPECT_FALSE(result.isCorrectFinish);
    EXPECT_EQ(result.toString(),
              QStringLiteral(",text : ,finishText : ,isCorrectFinish : false,isFinish : -1"));

    // Every field gets a non-default value so that each one can be seen changing in the log text.
    result.text = QStringLiteral("50%1 done");
    result.finishText = QStringLiteral("hello");
    result.isCorrectFinish = true;
    result.isFinish = 1;
    // Texts that look like placeholders must come out as they are.
    EXPECT_EQ(result.toString(), QStringLiteral(",text : 50%1 done,finishText : hello,"
                                                "isCorrectFinish : true,isFinish : 1"));
}

// Lookup by name succeeds only if the types were registered under these names, which Qt needs to
// carry them through queued signal connections.
TEST(AsrContract, MetaTypesAreRegisteredUnderTheirNames) {
    EXPECT_NE(QMetaType::type("AsrResult"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("AsrEngineState"), QMetaType::UnknownType);
}

// Length 0 must give an empty string, and 76, 77 and 100 cover odd and long sizes. Each id must be
// upper-case hex of exactly the asked length and, from two characters on, begin with 7B.
TEST(AsrContract, RandomIdHasTheHexShapeAtAnyLength) {
    const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]*$"));
    for (int length : {0, 32, 76, 77, 100}) {
        const QString id = IAsrEngine::randomId(length);
        EXPECT_EQ(id.size(), length) << length;
        EXPECT_TRUE(upperHex.match(id).hasMatch()) << qPrintable(id);
        if (length >= 2) {
            EXPECT_TRUE(id.startsWith(QLatin1String("7B"))) << qPrintable(id);
        }
    }
    // Two calls giving different ids shows the id is drawn anew on each call.
    EXPECT_NE(IAsrEngine::randomId(32), IAsrEngine::randomId(32));
}

TEST(AsrContract, EnumerationTexts) {
    // Each case pairs a static text function with a value and its expected name; 99 lies outside
    // every enumeration here and must give an empty string.
    struct Case {
        QString (*text)(int);
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {&IAsrEngine::actionText, IAsrEngine::NoAction, "NoAction"},
        {&IAsrEngine::actionText, IAsrEngine::ToStop, "ToStop"},
        {&IAsrEngine::actionText, 99, ""},
        {&IAsrEngine::socketErrorText, QAbstractSocket::SslHandshakeFailedError,
         "SslHandshakeFailedError"},
        {&IAsrEngine::socketErrorText, 99, ""},
        {&IAsrEngine::socketStateText, QAbstractSocket::ConnectedState, "ConnectedState"},
        {&IAsrEngine::socketStateText, 99, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text(c.value), QString::fromLatin1(c.expected)) << c.value;
}

TEST(AsrContract, WpgsFollowsTheDeviceSetting) {
    struct Case {
        bool withContext;
        bool withSetting;
        int outputMode;
        bool wpgs;
        bool expected;
    };
    // Without a context, or with a context that has no setting, WPGS is on. With a setting, it is
    // on only for output mode 1 with asr_enableWpgs set; mode 0 turns it off even when the flag is
    // true.
    const Case cases[] = {
        {false, false, 0, false, true}, {true, false, 0, false, true}, {true, true, 0, true, false},
        {true, true, 1, false, false},  {true, true, 1, true, true},
    };
    for (const Case& c : cases) {
        ProbeEngine engine;
        DeviceContext context;
        BaseSetting setting;
        setting.asr_typingOutputMode = c.outputMode;
        setting.asr_enableWpgs = c.wpgs;
        // The setting lives on this iteration's stack, so the context points to it only within the
        // iteration.
        if (c.withSetting)
            context.setting = &setting;
        if (c.withContext)
            engine.setContext(&context);
        EXPECT_EQ(engine.wpgsEnabled(), c.expected)
            << c.withContext << c.withSetting << c.outputMode << c.wpgs;
        // setting is declared after context and is destroyed first, so the pointer is cleared
        // while it is still valid.
        context.setting = nullptr;
    }
}

TEST(AsrContract, EngineStartsIdleAndOwnsItsCallback) {
    // The engine still reports 17 after the value is changed to 58 below, so the interval is
    // copied at construction.
    Configurations::get()->appConfig.asrReconnectInterval = 17;
    bool firstGone = false;
    bool secondGone = false;
    {
        ProbeEngine engine;
        Configurations::get()->appConfig.asrReconnectInterval = 58;
        EXPECT_EQ(engine.currentAction(), IAsrEngine::NoAction);
        EXPECT_EQ(engine.interval(), 17);
        // The type comes from the constructor, and no engine config record is held because none
        // was given.
        EXPECT_EQ(engine.engineType(), 1);
        EXPECT_EQ(engine.engineConfig(), nullptr);

        // Replacing the callback deletes the previous one at once. The engine deletes the last one
        // itself when it is destroyed, as the flag check after the closing brace shows.
        engine.setCallback(new FakeCallback(&firstGone));
        engine.setCallback(new FakeCallback(&secondGone));
        EXPECT_TRUE(firstGone);
        EXPECT_FALSE(secondGone);
    }
    EXPECT_TRUE(secondGone);
}

// The socket carries the given origin and protocol version 13 and has no parent, so the caller
// owns it; here the unique_ptr deletes it.
TEST(AsrContract, SocketUsesProtocolThirteenWithoutParent) {
    std::unique_ptr<QWebSocket> socket(IAsrEngine::createSocket(QStringLiteral("wss://origin")));
    EXPECT_EQ(socket->origin(), QStringLiteral("wss://origin"));
    EXPECT_EQ(socket->version(), QWebSocketProtocol::Version13);
    EXPECT_EQ(socket->parent(), nullptr);
}

} // namespace
