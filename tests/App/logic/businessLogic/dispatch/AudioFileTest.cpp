/*
 * Tests AudioFile, the sink for captured PCM, and HidAudioDevice, which builds its input around
 * it. A file name becomes name.pcm under the record/temp folder of the application data path, and
 * a start without a name picks a new lowercase UUID name. A start creates or truncates the file,
 * and each writeData chunk goes both to the data callback and to the file. writeData reports the
 * whole length even when there is no file. HidAudioDevice toasts once when no microphone is found,
 * keeps its input across a second init, and keeps its file path after a stop.
 */
#include "DispatchFixture.h"

#include "logic/businessLogic/workflow/device/v1/AudioFile.h"

#include <QAudioInput>
#include <QFile>
#include <QRegularExpression>

namespace {

using namespace dispatchtest;

// Ends in a slash, so appending name.pcm gives a full path.
QString tempFolder() {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/temp/");
}

class AudioFileTest : public DispatchFixture {};

TEST_F(AudioFileTest, NamesItsFileUnderTheDataRootOrByANewUuid) {
    AudioFile file;
    EXPECT_TRUE(file.fileName().isEmpty()) << "no file before a name or a start";

    file.setFileName(QStringLiteral("temp"));
    EXPECT_EQ(file.fileName(), tempFolder() + QStringLiteral("temp.pcm"));
    // Naming only builds the path; the file appears on start.
    EXPECT_FALSE(QFile::exists(file.fileName())) << "a name prepares, it does not open";

    AudioFile unnamed;
    // With no name set, start generates one: the pattern below is lowercase hex in groups of
    // 8-4-4-4-12 followed by .pcm.
    unnamed.start();
    const QString path = unnamed.fileName();
    EXPECT_TRUE(path.startsWith(tempFolder())) << qPrintable(path);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                                  "[0-9a-f]{4}-[0-9a-f]{12}\\.pcm$"))
                    .match(path)
                    .hasMatch())
        << qPrintable(path);
    EXPECT_TRUE(QFile::exists(path));
    unnamed.stop();
}

TEST_F(AudioFileTest, AStartTruncatesAndEveryChunkReachesFileAndCallback) {
    const QString path = tempFolder() + QStringLiteral("temp.pcm");
    {
        // Fills the path with 5000 bytes first so the start can be shown to truncate, not append.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    AudioFile file;
    QList<QPair<const char*, qint64>> seen;
    // Keeps the pointer as well as the length, so the test can check whether the callback got the
    // caller's buffer.
    file.setDataCallback([&seen](const char* data, qint64 len) { seen.append({data, len}); });
    file.setFileName(QStringLiteral("temp"));
    file.start();
    EXPECT_EQ(QFileInfo(path).size(), 0) << "the old samples are gone";

    const QByteArray chunk = loudPcm(1280);
    EXPECT_EQ(file.writeData(chunk.constData(), chunk.size()), 1280);
    file.stop();
    ASSERT_EQ(seen.size(), 1);
    // The pointers are equal, so the callback receives the writer's own buffer, not a copy.
    EXPECT_EQ(seen.first().first, chunk.constData()) << "the callback gets the same bytes";
    EXPECT_EQ(seen.first().second, 1280);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file holds exactly the written chunk, with nothing left of the 5000 old bytes.
    EXPECT_EQ(written.readAll(), chunk);
}

TEST_F(AudioFileTest, WriteDataAnswersTheWholeLengthWithoutAFile) {
    AudioFile file;
    int calls = 0;
    file.setDataCallback([&calls](const char*, qint64) { ++calls; });
    file.stop(); // never started: closes nothing
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.fileName().isEmpty());
    const QByteArray chunk(640, '\1');
    // With no file open the full 640 is still reported and the callback still runs.
    EXPECT_EQ(file.writeData(chunk.constData(), chunk.size()), 640);
    EXPECT_EQ(calls, 1) << "a chunk without a file still goes on";

    // A file that cannot be opened: the capture goes on all the same.
    file.setFileName(QStringLiteral("no/such/folder/../../../\x01"));
    QFile::remove(file.fileName());
    // The failed open does not stop the chunk: the full length is returned and the callback count
    // rises to 2.
    EXPECT_EQ(file.writeData(chunk.constData(), chunk.size()), 640);
    EXPECT_EQ(calls, 2);
}

class HidAudioDeviceTest : public DispatchFixture {};

TEST_F(HidAudioDeviceTest, BuildsOnceSaysWhenThereIsNoMicrophoneAndEmitsEveryChunk) {
    Device device;
    HidAudioDevice* audio = device.audio;
    EXPECT_TRUE(audio->filePath().isEmpty());
    // Building the device already logs the missing audio file, exactly once.
    EXPECT_EQ(logLines(QStringLiteral("获取pcm音频文件失败, 没有IO设备-audioFile")).size(), 1);

    audio->init();
    // The toast text carries a "2:" level prefix; the recorder returns and clears what was shown.
    EXPECT_EQ(takeToasts(), QStringList{QStringLiteral("2:获取麦克风失败, 请检查麦克风是否连入!")});
    QAudioInput* input = audio->input();
    ASSERT_NE(input, nullptr);
    // Without a sound input the input has no backend to report its format: the requested one.
    const QAudioFormat format = HidAudioDevice::captureFormat();
    // The capture format asked for is 16000 Hz, one channel, 16-bit signed little-endian samples,
    // 32000 bytes per second.
    EXPECT_EQ(format.sampleRate(), 16000);
    EXPECT_EQ(format.channelCount(), 1);
    EXPECT_EQ(format.sampleSize(), 16);
    EXPECT_EQ(format.sampleType(), QAudioFormat::SignedInt);
    EXPECT_EQ(format.byteOrder(), QAudioFormat::LittleEndian);

    audio->start(QStringLiteral("temp"));
    const QString path = tempFolder() + QStringLiteral("temp.pcm");
    EXPECT_EQ(audio->filePath(), path);
    // init again while running keeps the same input and shows no second toast.
    audio->init();
    EXPECT_EQ(audio->input(), input) << "a second initialisation keeps the running input";
    EXPECT_TRUE(takeToasts().isEmpty());

    QList<qlonglong> chunks;
    QObject::connect(audio, &IAudioDevice::handleData,
                     [&chunks](const char*, qlonglong len) { chunks << len; });
    const QByteArray pcm = loudPcm(1280);
    // Writing into the device's file emits handleData once with the chunk's length.
    audio->file()->writeData(pcm.constData(), pcm.size());
    EXPECT_EQ(chunks, QList<qlonglong>{1280});
    audio->stop();
    EXPECT_EQ(audio->filePath(), path) << "the path stays after the stop";
    // After the stop the file holds the 1280 bytes and the path is still reported.
    EXPECT_EQ(QFileInfo(path).size(), 1280);
}

} // namespace
