/*
 * Drives WinCoreAudioInput with a scripted capture stream and checks how captured packets are cut
 * into blocks, what stop still delivers, and that start is refused unless init opened a stream; an
 * optional test records a private sound server's monitor instead. Each input gets its stream and
 * callback set, then init, start and stop in that order. Block size is read from the shared
 * AppConfig bufferSize, so the first test puts the old value back when it is done.
 */
#include "WorkflowFakes.h"

#include "config/Configurations.h"
#include "logic/businessLogic/workflow/device/ICaptureStream.h"
#include "logic/businessLogic/workflow/device/PulseCaptureStream.h"
#include "logic/businessLogic/workflow/device/WinCoreAudioInput.h"
#include "support/LogCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using workflowtest::ChunkCollector;

namespace {

/// Serves a script of packet sizes, then nothing, as a sound server with a quiet input would.
class ScriptedStream : public ICaptureStream {
public:
    explicit ScriptedStream(std::vector<int> script, bool opens = true)
        : script(std::move(script)), opens(opens) {}
    bool open(const QStringList& names, QString* description) override {
        openedWith = names;
        *description = QStringLiteral("Scripted Input");
        return opens;
    }
    // Serves the next scripted packet, clipped to the requested size, and fills it with a running
    // byte counter so that any lost or reordered byte shows in the output; once the script is
    // spent it sleeps 1 ms and returns 0.
    int read(char* data, int size) override {
        const size_t at = served;
        if (at >= script.size()) {
            QThread::msleep(1);
            return 0;
        }
        const int n = std::min(script[at], size);
        for (int i = 0; i < n; ++i)
            data[i] = static_cast<char>(byte++);
        ++served;
        return n;
    }
    void close() override { closed = true; }

    std::vector<int> script;
    bool opens;
    // Atomic because the test thread polls served and closed while the input's reader updates
    // them.
    std::atomic<size_t> served{0};
    std::atomic<bool> closed{false};
    QStringList openedWith;
    // Wraps at 256, which is why the expected bytes are i & 0xFF.
    unsigned char byte = 0;
};

TEST(CoreAudioInputTest, PacketsBecomeBlocksAndStopDeliversTheRest) {
    const struct {
        const char* name;
        int bufferSize;
        std::vector<int> packets;
        QList<int> chunks;
    } cases[] = {
        {"four 10 ms packets make one block", 1280, {320, 320, 320, 320, 300}, {1280, 300}},
        {"nothing pending at stop", 1280, {320, 320, 320, 320}, {1280}},
        {"a block smaller than a packet never overruns", 100, {320}, {100, 100, 100, 20}},
        {"unset buffer size counts as 1280", 0, {320, 320, 320, 320}, {1280}},
    };
    AppConfig& config = Configurations::get()->appConfig;
    const int saved = config.bufferSize;
    for (const auto& c : cases) {
        // With 1280 and packets 320, 320, 320, 320, 300, four packets fill one 1280 block and the
        // last 300 wait for stop. With 100, one 320 packet gives three 100 blocks and stop
        // delivers the remaining 20.
        config.bufferSize = c.bufferSize;
        WinCoreAudioInput input(nullptr);
        auto* stream = new ScriptedStream(c.packets);
        input.setCaptureStream(std::unique_ptr<ICaptureStream>(stream));
        ChunkCollector chunks;
        input.setCallback(&chunks);
        input.init();
        input.start();
        // Stopping only after every packet was served means no scripted byte can still be unread
        // when stop runs.
        ASSERT_TRUE(testsupport::waitUntil([&] { return stream->served == c.packets.size(); }))
            << c.name;
        input.stop();
        EXPECT_TRUE(stream->closed) << c.name;
        int total = 0;
        for (int n : c.chunks)
            total += n;
        // The recording is polled until it holds every expected byte, both full blocks and what
        // stop delivered.
        ASSERT_TRUE(testsupport::waitUntil([&] { return input.recording()->size() == total; }))
            << c.name;
        QList<int> sizes;
        for (const QByteArray& chunk : chunks.chunks)
            sizes << chunk.size();
        EXPECT_EQ(sizes, c.chunks) << c.name;
        QByteArray expected(total, '\0');
        for (int i = 0; i < total; ++i)
            expected[i] = static_cast<char>(i & 0xFF);
        // The bytes must form one unbroken counter sequence, so nothing was dropped or duplicated
        // at block edges or at stop.
        EXPECT_EQ(chunks.joined(), expected) << c.name << ": bytes in order, none lost";
        EXPECT_EQ(input.recording()->readAll(), expected) << c.name;
    }
    config.bufferSize = saved;
}

TEST(CoreAudioInputTest, StartNeedsAnOpenedInput) {
    auto& log = testsupport::LogCapture::instance();
    log.clear();
    WinCoreAudioInput never(nullptr);
    // Calling start with no init at all must be refused with a warning.
    never.start();
    EXPECT_EQ(log.matching("start refused", QsLogging::WarnLevel).size(), 1);

    WinCoreAudioInput failing(nullptr);
    auto* stream = new ScriptedStream({320}, false);
    failing.setCaptureStream(std::unique_ptr<ICaptureStream>(stream));
    failing.init();
    EXPECT_EQ(log.matching("Fail to get audio input device", QsLogging::ErrorLevel).size(), 1);
    // Open gets two names, a configured one and a product one, and both are empty here.
    EXPECT_EQ(stream->openedWith, QStringList({QString(), QString()}))
        << "no configured name and no product name";
    failing.start();
    EXPECT_EQ(log.matching("start refused", QsLogging::WarnLevel).size(), 2);
    // No read happened, so a refused start never runs the reader.
    EXPECT_EQ(stream->served, 0u);
}

/// 16 kHz mono tone, as the player sends it into the null sink.
QByteArray tone(int seconds) {
    // 16000 samples per second at 2 bytes each is 32000 bytes per second, so 4 seconds is 128000
    // bytes.
    QByteArray pcm(seconds * 32000, '\0');
    for (int i = 0; i < seconds * 16000; ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(10000 * std::sin(2 * M_PI * 440 * i / 16000.0)),
                                pcm.data() + 2 * i);
    return pcm;
}

// Optional: a private sound server with a null sink; its monitor carries a played tone.
TEST(CoreAudioInputTest, RecordsASoundServerMonitor) {
    testsupport::PrivateSoundServer server;
    QString why;
    if (!server.start(&why))
        GTEST_SKIP() << "no private sound server: " << why.toStdString();
    bool found = false;
    // Each listed source is a pair whose first member is the source name.
    for (const auto& source : PulseCaptureStream::listSources())
        found = found || source.first == QStringLiteral("pelorin_null.monitor");
    ASSERT_TRUE(found) << "the null sink's monitor is listed";

    QProcess player;
    player.start(QStringLiteral("pacat"), {"--playback", "--device=pelorin_null", "--format=s16le",
                                           "--rate=16000", "--channels=1", "--raw"});
    if (!player.waitForStarted(5000))
        GTEST_SKIP() << "pacat does not start";
    player.write(tone(4));

    // 1280 makes every full block 1280 bytes, which the last check relies on.
    Configurations::get()->appConfig.bufferSize = 1280;
    WinCoreAudioInput input(nullptr);
    ChunkCollector chunks;
    int loud = 0;
    chunks.onChunk = [&](const QByteArray& chunk) {
        qint64 sum = 0;
        for (int i = 0; i + 1 < chunk.size(); i += 2)
            sum += std::abs(qFromLittleEndian<qint16>(chunk.constData() + i));
        // A chunk counts as loud when its mean absolute sample exceeds 1000; the 10000-amplitude
        // tone averages about 6366, and silence averages 0.
        if (chunk.size() > 0 && sum / (chunk.size() / 2) > 1000)
            ++loud;
    };
    input.setCallback(&chunks);
    input.init(); // no names: the first source, the monitor
    input.start();
    const bool heard = testsupport::waitUntil([&] { return loud >= 3; }, 10000);
    input.stop();
    player.kill();
    player.waitForFinished(5000);
    ASSERT_TRUE(heard) << "chunks: " << chunks.chunks.size();
    // The last chunk is skipped because it can be the short remainder delivered at stop.
    for (int i = 0; i + 1 < chunks.chunks.size(); ++i)
        EXPECT_EQ(chunks.chunks.at(i).size(), 1280);
}

} // namespace
