/*
 * Tests the capture adapter that switches between three sound sources: the microphone, the
 * device-audio packet source and the file source. It also tests the microphone source's handling
 * of silent blocks. The fixture swaps the system input lookup for one that finds no devices, so
 * the microphone source never opens real hardware. A fake device emits SBC frames through its
 * listener, and a chunk collector records what each source passes to its callback. Selecting a
 * source, setting the callback, and starting and stopping are checked for the order they need.
 */
#include "DeviceFakes.h"
#include "WorkflowFakes.h"
#include "support/ToastRecorder.h"

#include "device/DeviceServices.h"
#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/FileDataRecordDevice.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QtEndian>

#include <stdexcept>

using workflowtest::ChunkCollector;
using workflowtest::Device;

namespace {

/// No sound device on a build machine: the input lookup finds none.
class CaptureAdapterTest : public ::testing::Test {
protected:
    // Every test sees an empty input list and a null default input.
    void SetUp() override {
        services.audioInputs = [] { return QList<QAudioDeviceInfo>(); };
        services.defaultAudioInput = [] { return QAudioDeviceInfo(); };
    }
    void TearDown() override {
        services.audioInputs = savedInputs;
        services.defaultAudioInput = savedDefault;
    }

    DeviceServices& services = DeviceServices::instance();
    // Both originals are captured when the fixture is built, before SetUp replaces them, so
    // TearDown can put them back.
    DeviceServices::AudioInputs savedInputs = services.audioInputs;
    DeviceServices::DefaultAudioInput savedDefault = services.defaultAudioInput;
};

/// Four frames of the device format: 16 kHz mono SBC, 16 blocks, 8 subbands, bitpool 12.
QList<QByteArray> sbcFrames() {
    QList<QByteArray> frames;
    for (int i = 0; i < 4; ++i) {
        QByteArray frame(32, '\0');
        frame[0] = '\x9C';
        frame[1] = '\x31'; // 16 kHz, 16 blocks, mono, loudness, 8 subbands
        frame[2] = 12;
        frames << frame;
    }
    return frames;
}

// Builds `count` 16-bit little-endian samples all equal to `value`; for example, 320 samples give
// 640 bytes.
QByteArray samples(int count, qint16 value) {
    QByteArray bytes(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(value, bytes.data() + 2 * i);
    return bytes;
}

// Selecting the microphone twice destroys the first source, so the QPointer goes null, and the
// second becomes current. Both set-ups reach their worker, but only the surviving source shows the
// no-microphone toast, exactly once. With no input it stays silent, while a block written to it
// still reaches the callback whole and is kept in its recording.
TEST_F(CaptureAdapterTest, SelectingTheMicrophoneAgainReplacesTheFirst) {
    auto& log = testsupport::LogCapture::instance();
    Device device;
    ChunkCollector chunks;
    RecordDeviceAdapter adapter(device.context.get());
    adapter.setCallback(&chunks);
    EXPECT_EQ(adapter.type(), 3);
    EXPECT_EQ(adapter.current(), nullptr);
    log.clear();
    testsupport::ToastRecorder::instance().clear();

    adapter.setRecordDevice(0);
    QPointer<AudioRecord> first = adapter.audioRecord();
    adapter.setRecordDevice(0);
    ASSERT_TRUE(first.isNull()) << "the first microphone source is gone";
    AudioRecord* second = adapter.audioRecord();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(adapter.current(), static_cast<IRecordDevice*>(second));

    const QString noMicrophone = QStringLiteral("获取麦克风失败");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::ToastRecorder::instance().containing(noMicrophone) > 0; }));
    // Both set-ups have had their worker; only the surviving source took its second step.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(noMicrophone), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(second->input(), nullptr) << "no input device: the source stays silent";

    const QByteArray block = samples(320, 500);
    second->writeData(block.constData(), block.size());
    ASSERT_EQ(chunks.chunks.size(), 1);
    EXPECT_EQ(chunks.chunks.first(), block);
    EXPECT_EQ(second->recording()->readAll(), block);
}

// After the file source (2) is selected, types 3, 99 and -1 each throw a logic_error and leave the
// file source current, even though the adapter reports its own type as 3. Selecting 1 afterwards
// makes the packet source current, and its frames reach the callback.
TEST_F(CaptureAdapterTest, UnknownTypesThrowAndALaterSelectionWorks) {
    Device device;
    ChunkCollector chunks;
    RecordDeviceAdapter adapter(device.context.get());
    adapter.setCallback(&chunks);
    adapter.setRecordDevice(2);
    for (int type : {3, 99, -1}) {
        try {
            adapter.setRecordDevice(type);
            ADD_FAILURE() << "no exception for " << type;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "RecordDevice::setRecordDevice ErrorType") << type;
        }
        EXPECT_EQ(adapter.current(), static_cast<IRecordDevice*>(adapter.fileData())) << type;
    }
    adapter.setRecordDevice(1);
    EXPECT_EQ(adapter.current(), static_cast<IRecordDevice*>(adapter.rowData()));
    adapter.start();
    for (const QByteArray& frame : sbcFrames())
        emit device.listener->notifyRowdata(frame);
    EXPECT_EQ(chunks.chunks.size(), 1) << "the device-audio source got the receiver";
    adapter.stop();
}

// Start empties the packet source's recording. A second start without a stop does not connect
// twice, since the four frames decode once into a single 1024-byte chunk. Stop disconnects the
// listener but keeps the recording.
TEST_F(CaptureAdapterTest, StartClearsTheRecordingConnectsOnceAndStopDisconnects) {
    Device device;
    ChunkCollector chunks;
    RecordDeviceAdapter adapter(device.context.get());
    adapter.setCallback(&chunks);
    adapter.setRecordDevice(1);
    adapter.rowData()->recording()->append(QByteArrayLiteral("left from the last run"));

    adapter.start();
    EXPECT_TRUE((adapter.rowData()->recording()->size() == 0));
    adapter.start(); // a second press without release
    for (const QByteArray& frame : sbcFrames())
        emit device.listener->notifyRowdata(frame);
    ASSERT_EQ(chunks.chunks.size(), 1) << "each frame is decoded once";
    EXPECT_EQ(chunks.chunks.first().size(), 1024);

    adapter.stop();
    EXPECT_EQ(adapter.rowData()->recording()->size(), 1024) << "stop keeps the recording";
    for (const QByteArray& frame : sbcFrames())
        emit device.listener->notifyRowdata(frame);
    EXPECT_EQ(chunks.chunks.size(), 1) << "no frames after stop";
}

// Packet frames are recorded even while the file source is selected. A callback set after a
// selection reaches the packet source only at the next selection, so the first run delivers no
// chunks.
TEST_F(CaptureAdapterTest, FramesReachThePacketSourceWhateverIsSelected) {
    Device device;
    ChunkCollector chunks;
    RecordDeviceAdapter adapter(device.context.get());
    adapter.setRecordDevice(2);
    adapter.setCallback(&chunks); // after the selection: reaches the source only at the next
    adapter.start();
    for (const QByteArray& frame : sbcFrames())
        emit device.listener->notifyRowdata(frame);
    EXPECT_EQ(adapter.rowData()->recording()->size(), 1024);
    EXPECT_TRUE(chunks.chunks.isEmpty());
    adapter.stop();

    adapter.setRecordDevice(1);
    adapter.start();
    for (const QByteArray& frame : sbcFrames())
        emit device.listener->notifyRowdata(frame);
    EXPECT_EQ(chunks.chunks.size(), 1);
    adapter.stop();
}

// With the close-on-empty function enabled, a silent or null block asks the device to stop on
// every write, while a loud block does not. Without the function, nothing is asked. Every write
// still returns its size and is delivered, and a null block arrives as an empty array.
TEST_F(CaptureAdapterTest, SilentBlocksCloseTheFlowWhenTheProductAsksAndAreStillDelivered) {
    const QByteArray silent = samples(640, 0);
    const QByteArray loud = samples(640, 3000);
    const struct {
        const char* name;
        const char* functions;
        const QByteArray* block;
        bool stops;
    } cases[] = {
        {"silent, enabled", "closeflow_by_emptydata", &silent, true},
        {"loud, enabled", "closeflow_by_emptydata", &loud, false},
        {"null, enabled", "closeflow_by_emptydata", nullptr, true},
        {"silent, not enabled", "", &silent, false},
    };
    for (const auto& c : cases) {
        Device device(QString::fromLatin1(c.functions));
        ChunkCollector chunks;
        AudioRecord record(device.context.get());
        record.setCallback(&chunks);
        const char* data = c.block ? c.block->constData() : nullptr;
        const qint64 size = c.block ? c.block->size() : 0;
        EXPECT_EQ(record.writeData(data, size), size) << c.name;
        EXPECT_EQ(record.writeData(data, size), size) << c.name;
        EXPECT_EQ(device.requests(),
                  c.stops ? QStringList({"7/2/Stop", "7/2/Stop"}) : QStringList())
            << c.name << ": every such block asks again";
        ASSERT_EQ(chunks.chunks.size(), 2) << c.name;
        EXPECT_EQ(chunks.chunks.first(), c.block ? *c.block : QByteArray()) << c.name;
    }
}

} // namespace
