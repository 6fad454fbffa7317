#include "support/FixedPortLock.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include "config/language/Engines.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/KeyAction.h"
#include "form/dialog/TypingTransDialog.h"
#include "form/dialog/WebWindow.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "logic/client/TranslationClient.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QScreen>
#include <QTextCodec>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// One typing request as the main window receives it.
struct Request {
    // The fields mirror the typingSignal arguments that follow the key; isFinish defaults to -1.
    QString newChar;
    QString oldChar;
    QString whole;
    int isFinish = -1;
    // Equality and the printer let lists of requests be compared with EXPECT_EQ and shown readably
    // on failure.
    bool operator==(const Request& o) const {
        return newChar == o.newChar && oldChar == o.oldChar && whole == o.whole &&
               isFinish == o.isFinish;
    }
};

std::ostream& operator<<(std::ostream& out, const Request& r) {
    return out << "(" << r.newChar.toStdString() << " | " << r.oldChar.toStdString() << " | "
               << r.whole.toStdString() << " | " << r.isFinish << ")";
}

/// Translates to "T(<text>)", or fails, and keeps what it was asked.
class StandInTranslator : public TranslationClient {
public:
    StandInTranslator() : m_previous(TranslationClient::setInstance(this)) {}
    ~StandInTranslator() override { TranslationClient::setInstance(m_previous); }
    // Records "text:from>to", then completes at once: on success with "T(text)" and code 0, on
    // failure with an empty text and code 1.
    void translate(QString text, QString from, QString to, Completion completion) override {
        asked << text + QLatin1Char(':') + from + QLatin1Char('>') + to;
        completion(fails ? QString() : QStringLiteral("T(%1)").arg(text), fails ? 1 : 0, QString(),
                   QString());
    }
    QStringList asked;
    bool fails = false;

private:
    TranslationClient* m_previous;
};

/// Counts the page messages it is asked to send.
class RecordingWebWindow : public WebWindow {
public:
    using WebWindow::WebWindow;
    // Counts the call instead of sending anything, and reports success.
    bool sendCustomMessage() override {
        ++customMessages;
        return true;
    }
    int customMessages = 0;
};

class TypeImpTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = std::make_unique<DeviceContext>();
        context->setting = &setting;
        context->device = new DeviceHardwareInfo();
        handler = std::make_unique<TypeImp>(context.get());
        // The connection has no context object, so the lambda runs on the emitting thread. Each
        // request must carry the device's key.
        QObject::connect(handler.get(), &TypeImp::typingSignal,
                         [this](QString key, QString n, QString o, QString w, int f) {
                             EXPECT_EQ(key, context->device->key);
                             requests.append({n, o, w, f});
                         });
        QObject::connect(handler.get(), &TypeImp::typingEnterSignal, [this](QString) { ++enters; });
    }
    // The handler goes first, and the context's pointers to fixture members are cleared before the
    // context itself is destroyed.
    void TearDown() override {
        handler.reset();
        context->setting = nullptr;
        context->selectedAction = nullptr;
        context.reset();
    }

    // A partial result carries its text in text, is not final, and has isFinish -1.
    void partial(const QString& text) { deliver(text, QString(), false, -1); }
    // A final result carries its text in finishText and sets isCorrectFinish.
    void final(const QString& text, int isFinish = -1) { deliver(QString(), text, true, isFinish); }
    void deliver(const QString& text, const QString& finishText, bool isFinal, int isFinish) {
        AsrResult result;
        result.text = text;
        result.finishText = finishText;
        result.isCorrectFinish = isFinal;
        result.isFinish = isFinish;
        auto data = QSharedPointer<WorkData>::create(context.get());
        data->type = NodeType_Asr;
        // The payload points at a local AsrResult, so it is valid only while messageHandle runs.
        data->payload = &result;
        // The handler always ends the chain by returning a null message.
        EXPECT_TRUE(handler->messageHandle(data).isNull());
    }
    void selectAction(const QString& mark) {
        action.mark = mark;
        context->selectedAction = &action;
    }
    // Three passes of the event loop run the queued work that handling a result posts.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    BaseSetting setting;
    KeyAction action;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<TypeImp> handler;
    QList<Request> requests;
    int enters = 0;
};

TEST_F(TypeImpTest, ResultsBecomeRequestsByModeEngineMarkAndRelay) {
    struct Case {
        const char* name;
        int mode;
        bool google;
        const char* mark; // null: no key action
        bool relay;
        QList<Request> expected;
        QString bubble; // after the partial results
    };
    // In dynamic output, each partial is typed with the previous partial as oldChar. The final
    // result then replaces the last partial, carries the whole text and passes on isFinish 1.
    const QList<Request> dynamic = {{"hel", "", "", -1},
                                    {"hello wor", "hel", "", -1},
                                    {"hello world", "hello wor", "", -1},
                                    {"Hello world.", "hello world", "Hello world.", 1}};
    // Final-only output types just the final text, with an empty oldChar and isFinish -1.
    const QList<Request> finalOnly = {{"Hello world.", "", "Hello world.", -1}};
    const Case cases[] = {
        {"dynamic", 1, false, nullptr, false, dynamic, ""},
        {"compatible", 0, false, nullptr, false, finalOnly, "hello world"},
        {"floating", 2, true, nullptr, false, finalOnly, "hello world"},
        {"mode 3, other engine", 3, false, nullptr, false, finalOnly, ""},
        {"mode 3, Google", 3, true, nullptr, false, dynamic, ""},
        {"plain key action", 0, false, "OpenUrl", false, finalOnly, "hello world"},
        {"page typing", 0, false, "WebJs", false, dynamic, ""},
        {"page message",
         1,
         false,
         "CustomJs",
         false,
         {{"Hello world.", "hello world", "Hello world.", 1}},
         ""},
        {"relay", 1, false, nullptr, true, dynamic.mid(0, 3), ""},
        {"relay in the bubble", 0, false, nullptr, true, {}, "hello world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        setting.asr_typingOutputMode = c.mode;
        handler->setEngineType(c.google ? Engines::GOOGLE_ASR : Engines::XF_ASR);
        // The key action is reset for every case; only cases with a mark select one.
        context->selectedAction = nullptr;
        if (c.mark)
            selectAction(QString::fromLatin1(c.mark));
        // Relay mode suppresses typing the final result. In compatible mode it suppresses every
        // request and leaves the partial text in the bubble.
        context->assistantTyping = c.relay;
        ASSERT_TRUE(handler->startHandle());
        partial("hel");
        partial("hello wor");
        partial("hello world");
        settle();
        EXPECT_EQ(handler->typingTextWidget()->text(), c.bubble);
        final("Hello world.", 1);
        settle();
        EXPECT_EQ(requests, c.expected);
        EXPECT_EQ(handler->wholeText(), "Hello world.");
        // A final result shown in the bubble is cleared from it again.
        EXPECT_EQ(handler->typingTextWidget()->text(), c.relay ? c.bubble : QString());
        // Relay is cleared so the next case starts without it.
        context->assistantTyping = false;
    }
}

// Final texts are concatenated as they are, so "a" then "b" gives "ab". An empty final is still
// typed, with the pending partial "cd" as oldChar.
TEST_F(TypeImpTest, FinalTextsJoinWithoutSeparatorAndEmptyOnesArePassedOn) {
    setting.asr_typingOutputMode = 1;
    handler->startHandle();
    final("a");
    final("b");
    EXPECT_EQ(handler->wholeText(), "ab");
    partial("cd");
    final("");
    const QList<Request> expected = {
        {"a", "", "a", -1}, {"b", "", "ab", -1}, {"cd", "", "ab", -1}, {"", "cd", "ab", -1}};
    EXPECT_EQ(requests, expected);
    // A new run starts from empty texts.
    handler->startHandle();
    EXPECT_EQ(handler->wholeText(), "");
    partial("x");
    EXPECT_EQ(requests.last(), (Request{"x", "", "", -1}));
}

TEST_F(TypeImpTest, GoogleRunWithoutFinalTypesItsLastPartialAtStop) {
    struct Case {
        int mode;
        int engine;
        bool withFinal;
        QList<Request> atStop;
    };
    const Case cases[] = {
        {0, Engines::GOOGLE_ASR, false, {{"hello", "", "", -1}}},
        {0, Engines::XF_ASR, false, {}},
        {0, Engines::GOOGLE_ASR, true, {}},
        // In the dynamic mode the partial text stands typed already.
        {1, Engines::GOOGLE_ASR, false, {}},
    };
    for (const Case& c : cases) {
        // mode * 100 + engine gives each case a distinct trace label.
        SCOPED_TRACE(c.mode * 100 + c.engine);
        setting.asr_typingOutputMode = c.mode;
        handler->setEngineType(c.engine);
        handler->startHandle();
        if (c.withFinal)
            final("Hi.");
        partial("hello");
        // Cleared so that only what stopHandle types is compared.
        requests.clear();
        handler->stopHandle();
        EXPECT_EQ(requests, c.atStop);
        // The bubble is hidden after stop in every case.
        EXPECT_FALSE(handler->typingTextWidget()->isVisible());
    }
}

TEST_F(TypeImpTest, TranslationTypingTypesTheTranslationOfEachFinalText) {
    StandInTranslator translator;
    setting.translation_fromLanguage = "zh";
    setting.translation_toLanguage = "en";
    handler->setTranslation(true);
    handler->setEngineType(Engines::XF_ASR);
    handler->startHandle();
    EXPECT_FALSE(handler->translationDialog()->isVisible());
    partial("你");
    final("你好");
    // The client is asked on the handler's thread, after the result has been handled.
    EXPECT_TRUE(translator.asked.isEmpty());
    settle();
    EXPECT_EQ(translator.asked, QStringList{"你好:zh>en"});
    // The translation is typed, and it is also the request's whole text, while wholeText keeps the
    // recognized source text.
    EXPECT_EQ(requests, (QList<Request>{{"T(你好)", "", "T(你好)", -1}}));
    EXPECT_EQ(handler->wholeText(), "你好");

    // A failed translation types nothing.
    translator.fails = true;
    final("再见");
    settle();
    EXPECT_EQ(requests.size(), 1);

    // A Google run without a final result translates its last partial text at stop.
    translator.fails = false;
    translator.asked.clear();
    handler->setEngineType(Engines::GOOGLE_ASR);
    handler->startHandle();
    partial("早上");
    handler->stopHandle();
    settle();
    EXPECT_EQ(translator.asked, QStringList{"早上:zh>en"});
    EXPECT_EQ(requests.last(), (Request{"T(早上)", "", "T(早上)", -1}));
}

// In dialog mode, startHandle shows the translation dialog, and final texts go to the dialog
// instead of being typed.
TEST_F(TypeImpTest, TranslationDialogShowsFinalTextsAndTypesWhatItSends) {
    StandInTranslator translator;
    setting.translation_dialogMode = true;
    handler->setTranslation(true);
    handler->startHandle();
    TypingTransDialog* dialog = handler->translationDialog();
    ASSERT_TRUE(dialog->isVisible());
    // The dialog is placed on the screen under the cursor, or on the primary screen if none is
    // found there.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // The dialog sits against the right edge of the available area, with its bottom edge 99 pixels
    // above the area's bottom.
    EXPECT_EQ(dialog->x() + dialog->width() - 1, area.right());
    EXPECT_EQ(dialog->y(), area.bottom() - dialog->height() - 99);

    final("你好");
    partial("世");
    settle();
    // The window translates the final text; the handler itself types nothing yet.
    EXPECT_EQ(translator.asked, QStringList{"你好:auto>en"});
    EXPECT_EQ(dialog->text(), "T(你好)");
    EXPECT_TRUE(requests.isEmpty());
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("btnSend"));
    ASSERT_NE(send, nullptr);
    send->click();
    EXPECT_FALSE(dialog->isVisible());
    // Sending hides the dialog and types its text, while the whole text includes the pending
    // partial as well as the final text.
    EXPECT_EQ(requests, (QList<Request>{{"T(你好)", "", "你好世", -1}}));
}

// After stop, the action mark selects the finishing step. TypingEnter emits one enter, even with
// CustomJs also present. CustomJs alone sends one page message and clears the action, and any
// other mark only clears the action.
TEST_F(TypeImpTest, FinishingStepRunsAfterStopByTheActionMark) {
    struct Case {
        const char* mark;
        int enters;
        int customMessages;
        bool actionCleared;
    };
    const Case cases[] = {
        {"TypingEnter", 1, 0, false},
        {"CustomJs,TypingEnter", 1, 0, false},
        {"CustomJs", 0, 1, true},
        {"OpenUrl", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        RecordingWebWindow window(QStringLiteral("https://example.com/"),
                                  QStringLiteral("CustomJs"), context.get());
        enters = 0;
        selectAction(QString::fromLatin1(c.mark));
        action.window = &window;
        handler->startHandle();
        handler->stopHandle();
        settle();
        // The finishing step runs after a delay, so nothing has happened right after stop.
        EXPECT_EQ(enters, 0); // not before its delay
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return enters > 0 || window.customMessages > 0 || !context->selectedAction; }));
        EXPECT_EQ(enters, c.enters);
        EXPECT_EQ(window.customMessages, c.customMessages);
        EXPECT_EQ(context->selectedAction == nullptr, c.actionCleared);
        // The window is local to the iteration, so the action must not keep pointing at it.
        action.window = nullptr;
    }
    // Enter's run never cleared the page-message flag; the next run types partials again.
    selectAction(QStringLiteral("OpenUrl"));
    // After the loop the action is OpenUrl and the mode is dynamic, so a partial must be typed at
    // once.
    setting.asr_typingOutputMode = 1;
    requests.clear();
    handler->startHandle();
    partial("ok");
    EXPECT_EQ(requests, (QList<Request>{{"ok", "", "", -1}}));
}

TEST_F(TypeImpTest, FinishingTimersDieWithTheHandler) {
    selectAction(QStringLiteral("OpenUrl"));
    context->assistantTyping = true;
    handler->startHandle();
    handler->stopHandle();
    // Destroying the handler right after stop must cancel both pending finishing steps.
    handler.reset();
    // Well past the delay, neither step has run.
    EXPECT_FALSE(testsupport::waitUntil(
        [&] { return context->selectedAction == nullptr || !context->assistantTyping; }, 1500));
}

TEST_F(TypeImpTest, RelayPostsTheWholeTextToThePartnerOfItsModel) {
    // The port lock keeps other tests from using the relay port at the same time.
    testsupport::FixedPortLock portLock(TypeImp::kRelayHttpPort);
    ASSERT_TRUE(portLock.locked());
    // Answers the relay's post with a small JSON object.
    testhttp::RecordingHttpServer peer;
    peer.setHandler([](const testhttp::RecordedRequest&) {
        return testhttp::ScriptedReply::json("{\"code\":0}");
    });
    // Binding is retried for up to 20 s in case another holder still has the port.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return peer.listenOn(TypeImp::kRelayHttpPort); }, 20000));
    auto& log = testsupport::LogCapture::instance();
    log.clear();
    // The model code selects the HTTP partner, and the serial becomes the "snr" field.
    context->device->setModelCode(1058);
    context->device->setSerial(QStringLiteral("SN-7"));
    context->assistantTyping = true;
    setting.asr_typingOutputMode = 1;
    handler->startHandle();
    final("你好");
    handler->stopHandle();
    // A final result after stop still goes out: the text is read when the timer fires.
    final("世界");
    settle();
    // Nothing has arrived right after settling, because the post waits for its timer.
    EXPECT_TRUE(peer.received.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !peer.requests.isEmpty(); }));
    EXPECT_TRUE(peer.received.startsWith("POST /api HTTP/1.1\r\n"));
    EXPECT_TRUE(peer.received.toLower().contains("content-type: application/json\r\n"));
    // The body is indented JSON with cmd "voicetext", the joined final texts as data, and the
    // device serial as snr.
    EXPECT_EQ(peer.requests.first().body, QByteArray("{\n"
                                                     "    \"cmd\": \"voicetext\",\n"
                                                     "    \"data\": \"你好世界\",\n"
                                                     "    \"snr\": \"SN-7\"\n"
                                                     "}\n"));
    // After posting, the relay flag is cleared, and relay mode types nothing.
    EXPECT_FALSE(context->assistantTyping);
    EXPECT_TRUE(requests.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log.matching(QStringLiteral("voice post result: ")).isEmpty(); }));
}

// Model 40 receives a GBK-encoded JSON datagram with the joined text and type 1, while model 7
// receives nothing.
TEST_F(TypeImpTest, RelaySendsAGbkDatagramForModelFortyAndNothingForOthers) {
    testsupport::FixedPortLock portLock(TypeImp::kRelayUdpPort);
    ASSERT_TRUE(portLock.locked());
    QUdpSocket peer;
    // A holder that does not take the lock (an older tree's test) is waited out.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return peer.bind(QHostAddress::LocalHost, TypeImp::kRelayUdpPort); }, 20000));
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    ASSERT_NE(gbk, nullptr);
    // Other tests send notices to the same port; only datagrams with this run's text count.
    QByteArray mine;
    // Drains every pending datagram and keeps only one whose decoded text contains this run's
    // joined text.
    auto receivedMine = [&] {
        while (peer.hasPendingDatagrams()) {
            const QByteArray data = peer.receiveDatagram().data();
            if (gbk->toUnicode(data).contains(QStringLiteral("打开ab")))
                mine = data;
        }
        return !mine.isEmpty();
    };
    for (int model : {7, 40}) {
        SCOPED_TRACE(model);
        context->device->setModelCode(model);
        context->assistantTyping = true;
        handler->startHandle();
        final("打开");
        final("ab");
        handler->stopHandle();
        // The relay flag being cleared shows that the relay step ran for this model.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !context->assistantTyping; }));
        settle();
        if (model != 40) {
            EXPECT_FALSE(receivedMine());
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil(receivedMine));
        const QString json = QStringLiteral("{\n    \"text\": \"打开ab\",\n    \"type\": 1\n}\n");
        EXPECT_EQ(gbk->toUnicode(mine), json);
        EXPECT_EQ(mine, gbk->fromUnicode(json));
        // The bytes differ from UTF-8, which shows the datagram really is GBK.
        EXPECT_NE(mine, json.toUtf8());
    }
    EXPECT_TRUE(requests.isEmpty());
}

// Results arrive from another thread. Typing requests are emitted during handling, but the bubble
// changes only when the GUI thread processes its events.
TEST_F(TypeImpTest, ResultsFromTheEngineThreadReachTheBubbleOnlyOnTheGuiThread) {
    setting.asr_typingOutputMode = 0;
    handler->startHandle();
    std::unique_ptr<QThread> engine(QThread::create([this] {
        partial("hel");
        final("Hello.");
        partial("wor");
    }));
    engine->start();
    // Joining the engine thread ensures all three results have been handled before anything is
    // checked.
    ASSERT_TRUE(engine->wait(5000));
    // The bubble is still empty until events are processed, and afterwards it shows the last
    // partial.
    EXPECT_EQ(handler->typingTextWidget()->text(), "");
    settle();
    EXPECT_EQ(handler->typingTextWidget()->text(), "wor");
    EXPECT_EQ(requests, (QList<Request>{{"Hello.", "", "Hello.", -1}}));
    EXPECT_EQ(handler->wholeText(), "Hello.");
}

TEST_F(TypeImpTest, BubbleTakesTheVolumeAndIgnoresOtherMessages) {
    // The volume reaches the bubble through the event loop, as the level -4.
    handler->recordingVol(-23);
    settle();
    EXPECT_EQ(handler->typingTextWidget()->level(), -4);
    auto data = QSharedPointer<WorkData>::create(context.get());
    // A device message and a null message are both ignored and end the chain without typing
    // anything.
    data->type = NodeType_Device;
    EXPECT_TRUE(handler->messageHandle(data).isNull());
    EXPECT_TRUE(handler->messageHandle({}).isNull());
    EXPECT_TRUE(requests.isEmpty());
}

} // namespace
