/*
 * Builds a chain of a capture head node over a journalling device, a speech node over a
 * journalling engine and one or more result nodes, then checks start and stop order, how chunks
 * reach the engine with a level, socket and raw-dump forwarding, result fan-out and release.
 * Captured data enters through the device's callback, a RecordCallbackAdapter on the head node.
 * Engine results come back through an AsrCallbackAdapter on the speech node. A shared Journal
 * collects calls from every fake, so their relative order can be compared.
 */
#include "WorkflowFakes.h"

#include "config/Configurations.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"
#include "support/LogCapture.h"
#include "util/AppHelper.h"
#include "util/SocketHelper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <vector>

using workflowtest::Journal;
using workflowtest::JournalHandler;

namespace {

/// A capture source that only journals.
class JournalDevice : public IRecordDevice {
public:
    explicit JournalDevice(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}
    void start() override { journal->add("capture.start"); }
    void stop() override { journal->add("capture.stop"); }
    void setCallback(IRecordCallback* receiver) override { callback = receiver; }

    std::shared_ptr<Journal> journal;
    IRecordCallback* callback = nullptr;
};

/// An engine that journals its calls and keeps the audio it is sent.
class JournalEngine : public IAsrEngine {
public:
    explicit JournalEngine(std::shared_ptr<Journal> journal)
        : IAsrEngine(QStringLiteral("wss://127.0.0.1/asr"), 1), journal(std::move(journal)) {}
    void open() override {}
    void start() override { journal->add("engine.start"); }
    void stop() override { journal->add("engine.stop"); }
    void clean() override {}
    // Builds a new QByteArray from pointer and size, so the kept audio stays intact even if the
    // sender later reuses its buffer.
    void sendAudio(QByteArray pcm) override { audio.push_back(QByteArray(pcm.data(), pcm.size())); }
    QString getContent() override { return {}; }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("journal"); }
    /// Reports a result as a real engine does, through the callback it owns.
    void report(const AsrResult& result) { callback->onResult(this, result); }

    std::shared_ptr<Journal> journal;
    std::vector<QByteArray> audio;
};

/// Remembers every level it is told.
class LevelListener : public IRecordStatus {
public:
    // Levels are kept in arrival order, one for each chunk delivered after this listener is set.
    void recordingVol(int db) override { levels.push_back(db); }
    std::vector<int> levels;
};

// Makes count little-endian 16-bit samples of one value, so 640 samples are 1280 bytes.
QByteArray samples(int count, qint16 value) {
    QByteArray bytes(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(value, bytes.data() + 2 * i);
    return bytes;
}

/// Head node over a journalling source, speech node over a journalling engine, one result node.
struct Chain {
    // Members initialise in declaration order, so journal must come before device and engine,
    // enginePointer before the speech node built from it, and head before recordCallback.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    JournalDevice device{journal};
    // Kept as a raw pointer for the tests' own access, while enginePointer owns the engine.
    JournalEngine* engine = new JournalEngine(journal);
    QSharedPointer<IAsrEngine> enginePointer{engine};
    AsynWorkNodePointer head{
        new AsynWorkNode("Node Start&Device", QSharedPointer<RecordWorkHandler>::create(&device))};
    AsynWorkNodePointer asr{
        new AsynWorkNode("Node ASR", QSharedPointer<AsrHandler>::create(enginePointer))};
    QSharedPointer<JournalHandler> resultHandler{
        new JournalHandler(journal, "typing", NodeType_Asr)};
    WorkNodePointer result{new WorkNode("Node Typing", resultHandler)};
    RecordCallbackAdapter recordCallback{head, nullptr};

    Chain() {
        head->addNextNode(asr);
        asr->addNextNode(result);
        // The adapter sends engine results into the speech node, which passes them on to its next
        // nodes.
        engine->setCallback(new AsrCallbackAdapter(asr, nullptr));
        device.setCallback(&recordCallback);
    }
};

TEST(RecordHandlersTest, StartAndStopRunCaptureBeforeEngineBeforeResults) {
    Chain chain;
    chain.head->start();
    // Start and stop each run in chain order: capture, then engine, then result nodes.
    chain.head->stop();
    EXPECT_EQ(chain.journal->entries(),
              QStringList({"capture.start", "engine.start", "typing.start", "capture.stop",
                           "engine.stop", "typing.stop"}));
}

TEST(RecordHandlersTest, ChunksReachTheEngineWithTheirLevel) {
    const struct {
        const char* name;
        QByteArray chunk;
        int level;
    } cases[] = {
        {"silent", samples(640, 0), 0},
        {"full scale", samples(640, 32767), 90},
        {"negative full scale", samples(640, -32767), 90},
        {"empty", QByteArray(), 0},
    };
    Chain chain;
    const QByteArray early = samples(4, 100);
    // This chunk arrives before any level listener is set and must still reach the engine.
    chain.device.callback->onData(&early);
    ASSERT_EQ(chain.engine->audio.size(), 1u) << "a chunk before any listener still flows";

    auto levels = QSharedPointer<LevelListener>::create();
    chain.recordCallback.setRecordStatus(levels);
    for (const auto& c : cases)
        chain.device.callback->onData(&c.chunk);

    // Even the empty chunk gets a level, 0, and both signs of full scale give 90.
    ASSERT_EQ(levels->levels.size(), std::size(cases));
    ASSERT_EQ(chain.engine->audio.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(levels->levels[i], cases[i].level) << cases[i].name;
        // Index i + 1 skips the early chunk sent before the listener was set.
        EXPECT_EQ(chain.engine->audio[i + 1], cases[i].chunk) << cases[i].name;
    }
    EXPECT_EQ(chain.resultHandler->messages, 0) << "audio stops at the speech node";
}

TEST(RecordHandlersTest, SocketGetsTheChunksOnlyForAPortAboveZero) {
    AppConfig& config = Configurations::get()->appConfig;
    const int saved = config.socketDataPort;
    const struct {
        int port;
        bool forwarded;
    } cases[] = {{-1, false}, {0, false}, {7001, true}};
    Chain chain;
    for (const auto& c : cases) {
        config.socketDataPort = c.port;
        QList<QByteArray> sent;
        QMetaObject::Connection link =
            QObject::connect(SocketHelper::instance(), &SocketHelper::dataVoice,
                             [&](const QByteArray& bytes) { sent << bytes; });
        QByteArray buffer = samples(8, 1234);
        // The view shares buffer's storage, so the fill below would change any forwarded bytes
        // that were not copied; expecting the original samples shows the signal carried its own
        // copy.
        const QByteArray view = QByteArray::fromRawData(buffer.constData(), buffer.size());
        chain.device.callback->onData(&view);
        buffer.fill('\x7f'); // the source reuses its buffer for the next block
        // Disconnecting each round keeps a lambda holding this round's local list from firing in
        // later rounds.
        QObject::disconnect(link);
        ASSERT_EQ(sent.size(), c.forwarded ? 1 : 0) << c.port;
        if (c.forwarded) {
            EXPECT_EQ(sent.first(), samples(8, 1234)) << "the socket holds its own copy";
        }
    }
    // Restores the shared port value for later tests.
    config.socketDataPort = saved;
}

TEST(RecordHandlersTest, RawDumpOfChannelOneGetsEveryChunkWhenSavingIsOn) {
    AppConfig& config = Configurations::get()->appConfig;
    AppHelper* helper = AppHelper::instance();
    const QString folder = helper->GetAppDataPath() + QStringLiteral("/record/rawdata");
    ASSERT_TRUE(QDir().mkpath(folder));
    config.enableRawFileSave = true;
    // Opens the dump on the adapter's channel under the name chain, which becomes chain.pcm in the
    // rawdata folder.
    helper->openRawDumpFile(RecordCallbackAdapter::kRawDumpChannel, QStringLiteral("chain"));

    Chain chain;
    const QByteArray first = samples(160, 42);
    const QByteArray second = samples(160, -42);
    chain.device.callback->onData(&first);
    chain.device.callback->onData(&second);
    // Closing before reading makes the dump hold everything written.
    helper->closeRawDumpFiles();
    config.enableRawFileSave = false;

    QFile dump(folder + QStringLiteral("/chain.pcm"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    // The two 320-byte chunks appear back to back in arrival order.
    EXPECT_EQ(dump.readAll(), first + second);
}

TEST(RecordHandlersTest, ResultsReachEveryResultNodeInOrderAndAudioMessagesAreRefused) {
    auto& log = testsupport::LogCapture::instance();
    Chain chain;
    // A second result node, added after the typing node, must get the same result right after it.
    auto second = QSharedPointer<JournalHandler>::create(chain.journal, "search", NodeType_Asr);
    chain.asr->addNextNode(WorkNodePointer(new WorkNode("Node VoiceSearch", second)));

    AsrResult result;
    result.text = QStringLiteral("hello");
    chain.engine->report(result);
    EXPECT_EQ(chain.journal->entries(), QStringList({"typing.message", "search.message"}));
    // The handler saw the caller's own AsrResult by address, so the result reaches result nodes
    // without a copy.
    EXPECT_EQ(chain.resultHandler->lastPayload.load(), &result);

    log.clear();
    // A message typed NodeType_Asr, sent from the head to the speech node, which expects
    // NodeType_Device.
    auto wrong = QSharedPointer<WorkData>::create(nullptr);
    wrong->type = NodeType_Asr;
    wrong->payload = &result;
    chain.head->passToNext(wrong);
    // The refused message sends nothing to the engine and logs one debug line naming both types.
    EXPECT_TRUE(chain.engine->audio.empty());
    EXPECT_EQ(log.matching("Expected data type is: \"NodeType_Device\" , but it is: "
                           "\"NodeType_Asr\"",
                           QsLogging::DebugLevel)
                  .size(),
              1)
        << log.lines().join('\n').toStdString();
    // A null message is answered with a null result instead of being handled.
    EXPECT_TRUE(chain.asr->handle(QSharedPointer<WorkData>()).isNull()) << "a null message";
}

TEST(RecordHandlersTest, ReleasedChainFreesItsEngineAndCallback) {
    auto journal = std::make_shared<Journal>();
    auto* engine = new JournalEngine(journal);
    bool destroyed = false;
    // The engine is a QObject, so its destroyed signal shows when the chain really frees it.
    QObject::connect(engine, &QObject::destroyed, [&] { destroyed = true; });
    AsynWorkNodePointer asr(new AsynWorkNode(
        "Node ASR", QSharedPointer<AsrHandler>::create(QSharedPointer<IAsrEngine>(engine))));
    engine->setCallback(new AsrCallbackAdapter(asr, nullptr));
    engine->report(AsrResult()); // a result with no next nodes goes nowhere

    // Dropping this last outside reference must free node, handler, engine and callback together;
    // a reference cycle among them would keep the engine alive.
    asr.reset();
    EXPECT_TRUE(destroyed) << "node, handler, engine and callback must not hold each other";
}

} // namespace
