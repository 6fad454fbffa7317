/*
 * Tests for the workflow node chain, in which a capture head and a speech node (both asynchronous
 * nodes) feed two result nodes. The tests check start and stop order, hand-over through
 * passToNext, the type-name table, the refusal of a null next node, release by clearNextNodes, and
 * relinking while another thread hands over messages. Every handler is a JournalHandler writing
 * into one shared Journal, so the order of entries is the order in which the nodes called their
 * handlers.
 */
#include "WorkflowFakes.h"

#include "logic/businessLogic/workflow/AsynWorkNode.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <thread>

using workflowtest::Journal;
using workflowtest::JournalHandler;

namespace {

/// A chain as the builders make it: capture head, speech node, two result nodes.
struct Chain {
    // One journal is shared by all four handlers, so entries from different nodes interleave in
    // the order of the calls.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    QSharedPointer<JournalHandler> captureHandler{new JournalHandler(journal, "capture")};
    QSharedPointer<JournalHandler> engineHandler{new JournalHandler(journal, "engine")};
    // Built with an expected type, so it journals a message only when checkType accepts
    // NodeType_Asr; the capture and engine handlers have no expected type and never journal
    // messages.
    QSharedPointer<JournalHandler> typingHandler{
        new JournalHandler(journal, "typing", NodeType_Asr)};
    QSharedPointer<JournalHandler> searchHandler{
        new JournalHandler(journal, "search", NodeType_Asr)};
    AsynWorkNodePointer head{new AsynWorkNode("Node Start&Device", captureHandler)};
    AsynWorkNodePointer asr{new AsynWorkNode("Node ASR", engineHandler)};
    WorkNodePointer typing{new WorkNode("Node Typing", typingHandler)};
    WorkNodePointer search{new WorkNode("Node VoiceSearch", searchHandler)};

    // Links head to asr and asr to typing then search; the order of the addNextNode calls is the
    // order in which the result nodes are later run, which is why the tests expect typing before
    // search.
    Chain() {
        head->addNextNode(asr);
        asr->addNextNode(typing);
        asr->addNextNode(search);
    }
};

TEST(WorkNodeTest, StartAndStopRunHandlerThenNextNodesInOrder) {
    Chain chain;
    // Before any start every node reports state 3; the test compares only the number.
    for (const WorkNode* node : {static_cast<WorkNode*>(chain.head.data()),
                                 static_cast<WorkNode*>(chain.asr.data()), chain.typing.data()})
        EXPECT_EQ(node->state(), 3) << node->name().toStdString();

    // start runs the node's own handler and then its next nodes depth-first, giving capture,
    // engine, typing, search.
    EXPECT_TRUE(chain.head->start());
    EXPECT_EQ(chain.journal->entries(),
              QStringList({"capture.start", "engine.start", "typing.start", "search.start"}));
    for (const WorkNode* node : {static_cast<WorkNode*>(chain.head.data()),
                                 static_cast<WorkNode*>(chain.asr.data()), chain.search.data()})
        EXPECT_EQ(node->state(), 0) << node->name().toStdString();

    // stop walks the chain in the same order as start, head first, and leaves each node in state
    // 2.
    EXPECT_TRUE(chain.head->stop());
    EXPECT_EQ(chain.journal->matching(".stop"),
              QStringList({"capture.stop", "engine.stop", "typing.stop", "search.stop"}))
        << "stopping runs capture first, like starting";
    EXPECT_EQ(chain.head->state(), 2);
    EXPECT_EQ(chain.search->state(), 2);
    EXPECT_EQ(chain.head->name(), QStringLiteral("Node Start&Device"));
    EXPECT_EQ(chain.head->handler(), chain.captureHandler);
}

TEST(WorkNodeTest, ResultNodesGetTheSameMessageInOrderAndTheBytesStayUntouched) {
    Chain chain;
    const QByteArray expected("payload bytes");
    QByteArray chunkBytes = expected;
    // create(nullptr) gives a message whose type is still NodeType_Unknown and whose chunk() is
    // null.
    auto data = QSharedPointer<WorkData>::create(nullptr);
    EXPECT_EQ(data->type, NodeType_Unknown) << "a fresh message has no type yet";
    EXPECT_EQ(data->chunk(), nullptr);
    data->type = NodeType_Asr;
    // The payload points at a local QByteArray that the message only borrows; the end of the test
    // checks that it survives the message.
    data->payload = &chunkBytes;

    // The handlers are never started: handle ignores the node's state.
    EXPECT_TRUE(chain.asr->passToNext(data));
    // passToNext hands the same message pointer to each next node in link order and skips asr's
    // own handler, so the engine handler counts no message.
    EXPECT_EQ(chain.journal->entries(), QStringList({"typing.message", "search.message"}));
    EXPECT_EQ(chain.typingHandler->last.load(), data.data());
    EXPECT_EQ(chain.searchHandler->last.load(), data.data());
    EXPECT_EQ(chain.engineHandler->messages, 0) << "passToNext skips the node's own handler";

    // search has no next nodes, so passToNext still returns true and the journal stays at two
    // entries.
    EXPECT_TRUE(chain.search->passToNext(data)) << "a node without next nodes";
    EXPECT_EQ(chain.journal->entries().size(), 2);

    // Dropping the last reference destroys the WorkData, and chunkBytes must still equal the
    // original bytes.
    data.reset();
    EXPECT_EQ(chunkBytes, expected) << "releasing the message leaves the payload alone";
}

TEST(WorkNodeTest, DeviceMessageAtResultNodeLogsTheMismatchAndGoesOn) {
    auto& log = testsupport::LogCapture::instance();
    Chain chain;
    // With type Device, chunk() returns the payload pointer and asrResult() returns null.
    QByteArray chunk(320, '\0');
    auto data = QSharedPointer<WorkData>::create(nullptr);
    data->type = NodeType_Device;
    data->payload = &chunk;
    EXPECT_EQ(data->chunk(), &chunk);
    EXPECT_EQ(data->asrResult(), nullptr);
    // The log is cleared after the chain is built, so only lines from the hand-over are counted.
    log.clear();

    chain.asr->passToNext(data);

    // messages counts every call, so both result handlers were reached; neither journaled because
    // checkType rejected the Device type.
    EXPECT_EQ(chain.typingHandler->messages, 1);
    EXPECT_EQ(chain.searchHandler->messages, 1) << "the mismatch does not stop the hand-over";
    EXPECT_TRUE(chain.journal->entries().isEmpty());
    // Each rejection logs one debug line naming the expected and the actual type, so two handlers
    // give exactly two lines.
    const QStringList lines =
        log.matching("Expected data type is: \"NodeType_Asr\" , but it is: \"NodeType_Device\"",
                     QsLogging::DebugLevel);
    EXPECT_EQ(lines.size(), 2) << log.lines().join('\n').toStdString();
}

TEST(WorkNodeTest, TypeNamesCoverTheTableAndOutOfRangeValues) {
    const struct {
        int type;
        const char* name;
    } cases[] = {{0, "NodeType_Device"},      {1, "NodeType_Asr"},       {2, "NodeType_Typing"},
                 {3, "NodeType_VoiceSearch"}, {4, "NodeType_Recording"}, {5, "NodeType_Unknown"},
                 {6, "NodeType_Unknown"},     {-1, "NodeType_Unknown"}};
    // Values 0 to 4 map to their own names, 5 is Unknown's own entry, and 6 and -1 fall outside
    // the table and also give NodeType_Unknown.
    for (const auto& c : cases)
        EXPECT_EQ(nodeTypeName(c.type), QString::fromLatin1(c.name)) << c.type;
}

TEST(WorkNodeTest, NullNextNodeIsRefusedWithAnErrorEvent) {
    auto& log = testsupport::LogCapture::instance();
    Chain chain;
    log.clear();

    // A null next node is not appended; it logs one error and one error-event line.
    chain.asr->addNextNode(QSharedPointer<IWorkNode>());

    EXPECT_EQ(log.matching("pIWorkNode can not be null", QsLogging::ErrorLevel).size(), 1);
    EXPECT_EQ(log.matching("send eror event to statistic: \"pIWorkNode can not be null").size(), 1)
        << log.lines().join('\n').toStdString();
    // A message passed afterwards still reaches only typing and search, which shows that the list
    // was left unchanged.
    auto data = QSharedPointer<WorkData>::create(nullptr);
    data->type = NodeType_Asr;
    chain.asr->passToNext(data);
    EXPECT_EQ(chain.journal->entries(), QStringList({"typing.message", "search.message"}))
        << "the list is unchanged";
}

TEST(WorkNodeTest, ClearNextNodesReleasesThem) {
    Chain chain;
    // The weak pointer shows whether any strong reference remains; after the reset only asr's
    // next-node list holds typing.
    QWeakPointer<WorkNode> typing = chain.typing;
    chain.typing.reset();
    ASSERT_FALSE(typing.isNull()) << "the speech node still holds it";
    chain.asr->clearNextNodes();
    EXPECT_TRUE(typing.isNull());
    // With no next nodes, start runs only the engine handler and still reaches state 0.
    chain.asr->start();
    EXPECT_EQ(chain.journal->entries(), QStringList({"engine.start"}));
    EXPECT_EQ(chain.asr->state(), 0);
}

// Results cross the speech node on an engine thread while the dispatcher relinks it.
TEST(WorkNodeTest, RelinkingWhileAThreadPushesMessagesIsSafe) {
    auto journal = std::make_shared<Journal>();
    // The node's own handler is null, but passToNext never calls it, so the null is never used.
    AsynWorkNodePointer asr{new AsynWorkNode("Node ASR", nullptr)};
    QSharedPointer<JournalHandler> resultHandler{new JournalHandler(journal, "r")};
    constexpr int messages = 100000;
    std::atomic<bool> done{false};

    // The engine thread passes 100000 messages while the main thread repeatedly links two fresh
    // result nodes and clears them again.
    std::thread engine([&] {
        auto data = QSharedPointer<WorkData>::create(nullptr);
        data->type = NodeType_Asr;
        for (int i = 0; i < messages; ++i)
            asr->passToNext(data);
        done = true;
    });
    int relinks = 0;
    // Relinking runs until the engine thread sets done, so relinks overlap the hand-overs; each
    // hand-over reaches at most the two linked nodes.
    while (!done) {
        asr->addNextNode(WorkNodePointer(new WorkNode("Node Typing", resultHandler)));
        asr->addNextNode(WorkNodePointer(new WorkNode("Node VoiceSearch", resultHandler)));
        asr->clearNextNodes();
        ++relinks;
    }
    engine.join();
    EXPECT_GT(relinks, 0);
    // Both result nodes share one handler, so its count is bounded by two per message, 200000 in
    // all.
    EXPECT_LE(resultHandler->messages, 2 * messages);
}

} // namespace
