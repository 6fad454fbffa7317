/*
 * Plays .pcm files from a test-data folder through FileDataRecordDevice and checks play order,
 * chunk sizes, when the Stop request and the testDataFinished flag arrive, and what stop does
 * mid-file or with no file. The fixture journals each chunk's size, and whether the finished flag
 * was already set, between the invokeFunction requests the device logic records, so their order
 * can be compared. FileAudioInput's file counter is static and survives between runs and tests, so
 * the tests read it instead of assuming where playback starts.
 */
#include "DeviceFakes.h"
#include "WorkflowFakes.h"

#include "config/Configurations.h"
#include "logic/businessLogic/workflow/device/FileAudioInput.h"
#include "logic/businessLogic/workflow/device/FileDataRecordDevice.h"
#include "support/DataFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using workflowtest::ChunkCollector;
using workflowtest::Device;

namespace {

using testsupport::writeFile;

/// A test-data folder under the test's own data root, and a source over a running device.
class TestDataInputTest : public ::testing::Test {
protected:
    // Each test starts with an empty folder, so files from earlier tests cannot play.
    void SetUp() override {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        source.init();
        source.setCallback(&chunks);
        chunks.onChunk = [this](const QByteArray& chunk) {
            journal << QStringLiteral("chunk %1%2")
                           .arg(chunk.size())
                           .arg(Configurations::get()->appConfig.testDataFinished ? " finished"
                                                                                  : "");
        };
        device.logic->onCall = [this](const testsupport::DeviceCall& call) {
            if (call.handler == QStringLiteral("invokeFunction"))
                journal << call.text;
        };
    }
    // Stopping here keeps playback from outliving the fixture's device and collector.
    void TearDown() override { source.stop(); }

    static QString folder() {
        return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/testdata");
    }
    bool playToEnd() {
        return testsupport::waitUntil(
            [] { return Configurations::get()->appConfig.testDataFinished; });
    }

    Device device;
    FileDataRecordDevice source{device.context.get()};
    ChunkCollector chunks;
    QStringList journal;
};

TEST_F(TestDataInputTest, FilesPlayInCaseBlindOrderThenFromTheFirstAgain) {
    writeFile(folder() + "/c.pcm", QByteArray(100, 'c'));
    writeFile(folder() + "/a.pcm", QByteArray(100, 'a'));
    writeFile(folder() + "/B.pcm", QByteArray(100, 'B'));
    writeFile(folder() + "/notes.txt", QByteArray(100, 'x'));
    const QString order = "aBc";
    int next = FileAudioInput::fileCounter();
    // The counter can be left past the end by earlier tests, and then playback starts over at the
    // first file.
    if (next >= order.size())
        next = 0;
    // Four runs over three files: starting at a, they play a, B, c, a, and notes.txt never plays.
    for (int run = 0; run < 4; ++run) {
        chunks.chunks.clear();
        source.start();
        ASSERT_TRUE(playToEnd()) << run;
        ASSERT_EQ(chunks.chunks.size(), 1) << run;
        EXPECT_EQ(chunks.chunks.first(), QByteArray(100, order.at(next).toLatin1())) << run;
        next = (next + 1) % order.size();
    }
    EXPECT_EQ(device.requests().size(), 4) << "one Stop request per file";
}

TEST_F(TestDataInputTest, AFileComesInTicksWithTheStopBeforeItsLastBytes) {
    writeFile(folder() + "/only.pcm", QByteArray(2500, '\x11'));
    // The file is read at an interval of 80.
    EXPECT_EQ(source.input()->notifyInterval(), 80);
    source.start();
    EXPECT_FALSE(Configurations::get()->appConfig.testDataFinished) << "start clears the flag";
    ASSERT_TRUE(testsupport::waitUntil([this] { return chunks.chunks.size() == 3; }));
    // 2500 bytes arrive as 1024, 1024 and a last 452; the Stop request comes before that last
    // chunk, and the finished flag is already set when it arrives.
    EXPECT_EQ(journal, QStringList({"chunk 1024", "chunk 1024", "7/2/Stop", "chunk 452 finished"}));
    EXPECT_TRUE((source.recording()->size() == 0)) << "the file source records nothing";
}

TEST_F(TestDataInputTest, StopMidFileKeepsTheFileForTheNextRun) {
    QByteArray bytes(5000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    writeFile(folder() + "/long.pcm", bytes);
    QList<int> states;
    QObject watcher;
    // The watcher is the context object, so the connection ends when the watcher goes out of
    // scope.
    QObject::connect(source.input(), &FileAudioInput::stateChanged, &watcher,
                     [&](QAudio::State s) { states << int(s); });

    source.start();
    ASSERT_TRUE(testsupport::waitUntil([this] { return !chunks.chunks.isEmpty(); }));
    const int counter = FileAudioInput::fileCounter();
    source.stop();
    EXPECT_EQ(states, QList<int>({QAudio::ActiveState, QAudio::StoppedState}));
    EXPECT_TRUE(device.requests().isEmpty());
    EXPECT_FALSE(Configurations::get()->appConfig.testDataFinished);
    // The counter did not move, so the next run plays the same file again.
    EXPECT_EQ(FileAudioInput::fileCounter(), counter);

    chunks.chunks.clear();
    source.start();
    ASSERT_TRUE(playToEnd());
    // 5000 bytes are 4 × 1024 + 904, so five chunks.
    ASSERT_EQ(chunks.chunks.size(), 5);
    EXPECT_EQ(chunks.joined(), bytes) << "the next run plays the file from its beginning";
}

TEST_F(TestDataInputTest, NoFileToPlayGoesIdleAtOnce) {
    auto& log = testsupport::LogCapture::instance();
    const struct {
        const char* name;
        bool removeFolder;
    } cases[] = {{"empty folder", false}, {"no folder", true}};
    for (const auto& c : cases) {
        if (c.removeFolder)
            QDir(folder()).removeRecursively();
        // Clears requests left by the previous case, so each case counts only its own Stop.
        device.logic->clear();
        const int counter = FileAudioInput::fileCounter();
        log.clear();
        source.start();
        ASSERT_TRUE(playToEnd()) << c.name;
        EXPECT_EQ(device.requests(), QStringList({"7/2/Stop"})) << c.name;
        EXPECT_TRUE(chunks.chunks.isEmpty()) << c.name;
        // With nothing played, the counter stays where it was.
        EXPECT_EQ(FileAudioInput::fileCounter(), counter) << c.name;
        EXPECT_EQ(log.matching("No test data", QsLogging::WarnLevel).size(), 1) << c.name;
    }
}

TEST_F(TestDataInputTest, AnEmptyFileStopsOnTheFirstTickAndDeliversNothing) {
    writeFile(folder() + "/empty.pcm", QByteArray());
    source.start();
    ASSERT_TRUE(playToEnd());
    // An empty file gives the Stop request and then one 0-byte chunk with the flag set.
    EXPECT_EQ(journal, QStringList({"7/2/Stop", "chunk 0 finished"}));
}

TEST_F(TestDataInputTest, StopBeforeTheIdleReportOfAMissingFileCancelsIt) {
    // The folder is empty, so start has no file to play.
    source.start();
    source.stop();
    // A condition that never holds turns this into a 100 ms wait, long enough for a cancelled idle
    // report to have arrived.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(device.requests().isEmpty());
    EXPECT_FALSE(Configurations::get()->appConfig.testDataFinished);
}

} // namespace
