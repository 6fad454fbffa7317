/*
 * Tests PcmSpool, which stores a recording's PCM stream in a file under a folder set with
 * setFolder, and PcmSpoolSlot, which holds the current spool of a capture source. Chunks are
 * gathered and written in pieces of kPieceBytes; size and readAll also count the piece still
 * gathering, and a flush or renew writes it out. The file is removed when the last shared_ptr
 * goes, unless keep was called or a write failed.
 */
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <thread>

namespace {

class PcmSpoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The folder is static and shared by every spool, so TearDown resets it to empty.
        PcmSpool::setFolder(dir.path() + QStringLiteral("/stream"));
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override { PcmSpool::setFolder(QString()); }
    int errors(const char* text) const {
        return testsupport::LogCapture::instance()
            .matching(QString::fromLatin1(text), QsLogging::ErrorLevel)
            .size();
    }
    QTemporaryDir dir;
};

TEST_F(PcmSpoolTest, ChunksGoToAUserOnlyFileInWholePiecesAndTheFileGoesWithTheLastHolder) {
    auto spool = std::make_shared<PcmSpool>();
    // The file is made on the first append, so a new spool has neither a path nor a reader.
    EXPECT_TRUE(spool->path().isEmpty()) << "no file before the first chunk";
    EXPECT_EQ(spool->reader(), nullptr);
    QByteArray all;
    for (int i = 0; i < 500; ++i) {
        const QByteArray chunk(640, char(i));
        // With 640-byte chunks the file grows only in whole pieces: after chunk i it holds 640 ×
        // (i + 1) bytes rounded down to a multiple of kPieceBytes.
        ASSERT_TRUE(spool->append(chunk));
        all += chunk;
        // A crash loses at most the piece still gathering; none is written before it is full.
        ASSERT_EQ(QFileInfo(spool->path()).size(),
                  all.size() / PcmSpool::kPieceBytes * PcmSpool::kPieceBytes)
            << "chunk " << i;
    }
    EXPECT_EQ(spool->size(), all.size());
    // readAll returns the file plus the piece still gathering, which equals every byte appended.
    EXPECT_TRUE(spool->readAll() == all);
    const QFileInfo file(spool->path());
    // 0x0077 masks the group and other permission bits, so neither the file nor its folder is open
    // to anyone but the owner.
    EXPECT_EQ(int(file.permissions() & 0x0077), 0) << "the file is the user's";
    EXPECT_TRUE(file.permissions() & QFileDevice::ReadOwner);
    EXPECT_EQ(int(QFileInfo(file.path()).permissions() & 0x0077), 0) << "the folder is the user's";

    const QString path = spool->path();
    // A second holder keeps the file alive; it goes only when the last shared_ptr is released.
    std::shared_ptr<PcmSpool> saver = spool;
    spool.reset();
    EXPECT_TRUE(QFile::exists(path)) << "a holder is left";
    saver.reset();
    EXPECT_FALSE(QFile::exists(path));

    auto kept = std::make_shared<PcmSpool>();
    kept->append(QByteArray(10, 'k'));
    // keep leaves the file on disk after the last holder is gone.
    kept->keep();
    const QString keptPath = kept->path();
    kept.reset();
    EXPECT_TRUE(QFile::exists(keptPath));

    auto saved = std::make_shared<PcmSpool>();
    saved->append(QByteArray(10, 's'));
    const QString savedPath = saved->path();
    // discard removes the file at once; later appends return true but store nothing, and no reader
    // is given.
    saved->discard();
    EXPECT_FALSE(QFile::exists(savedPath));
    EXPECT_TRUE(saved->append(QByteArray(10, 'x'))) << "a late chunk of a saved stream is dropped";
    EXPECT_EQ(saved->reader(), nullptr);
}

TEST_F(PcmSpoolTest, AFailedWriteIsReportedOnceAndKeepsWhatTheFileHolds) {
    struct Case {
        const char* name;
        bool noFolder; // the folder cannot be made, or the disk refuses a later write
    };
    for (const Case c : {Case{"no folder", true}, Case{"file size limit", false}}) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        auto spool = std::make_shared<PcmSpool>();
        QString path;
        if (c.noFolder) {
            QFile blocker(dir.path() + QStringLiteral("/blocker"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            // The folder would lie under a regular file, so it cannot be made and the first append
            // fails.
            PcmSpool::setFolder(blocker.fileName() + QStringLiteral("/stream"));
            EXPECT_FALSE(spool->append(QByteArray(100, 'a')));
        } else {
            ASSERT_TRUE(spool->append(QByteArray(1000, 'a')));
            path = spool->path();
            struct rlimit saved {};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            // SIGXFSZ is ignored so that exceeding the size limit makes the write fail instead of
            // ending the process.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limited = saved;
            // The first 1000 bytes are still gathering; the next append completes a piece whose
            // write runs past 1500 bytes and is refused.
            limited.rlim_cur = 1500;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
            // The write of the piece this fills is refused past 1500 bytes.
            const bool ok = spool->append(QByteArray(PcmSpool::kPieceBytes, 'b'));
            // The limit and the handler are restored straight after the failing append, so later
            // file writes in the test are not limited.
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
            EXPECT_FALSE(ok);
        }
        // After a failure every append returns false and the rest of the stream is dropped.
        EXPECT_FALSE(spool->append(QByteArray(100, 'c'))) << "the rest of the stream is dropped";
        EXPECT_TRUE(spool->failed());
        // The failing append and the one after it log a single error between them.
        EXPECT_EQ(errors("Recording stream"), 1) << "reported once";
        if (!c.noFolder) {
            EXPECT_TRUE(spool->kept());
            // After a failure, size is what the file holds and no longer counts the bytes that
            // were gathering.
            EXPECT_EQ(spool->size(), QFileInfo(path).size()) << "the size is what the file holds";
            EXPECT_TRUE(spool->readAll().startsWith(QByteArray(1000, 'a')));
            spool.reset();
            EXPECT_TRUE(QFile::exists(path)) << "a failed stream stays on disk";
        }
        // The folder is restored because the first case pointed it under the blocker file.
        PcmSpool::setFolder(dir.path() + QStringLiteral("/stream"));
    }
}

TEST_F(PcmSpoolTest, NothingIsLostAtAStopOrAReadRightAfterAnAppend) {
    struct Case {
        const char* name;
        std::function<void(PcmSpoolSlot&)> end; // what follows the last append; may be none
        bool wholeOnDisk;                       // the file holds it all before any read
    };
    // Three endings after the last append: none, a flush as at a capture stop, or a renew as at
    // the next start.
    const QList<Case> cases = {
        {"a read right after an append", [](PcmSpoolSlot&) {}, false},
        {"a stop of the capture", [](PcmSpoolSlot& slot) { slot.flush(); }, true},
        {"the next start", [](PcmSpoolSlot& slot) { slot.renew(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcmSpoolSlot slot;
        const std::shared_ptr<PcmSpool> spool = slot.current();
        QByteArray all;
        // Four SBC frames of PCM at a time, past one piece and short of the next.
        for (int i = 0; all.size() < PcmSpool::kPieceBytes + 3333; ++i) {
            // 1024-byte blocks are appended until the data passes one piece plus 3333 bytes, and 3
            // more bytes keep the total off any multiple of the piece size.
            const QByteArray block(1024, char(i * 7));
            slot.append(block.constData(), block.size());
            all += block;
        }
        slot.append("odd", 3);
        all += "odd";
        // Only the first full piece is on disk; the rest is still gathering.
        EXPECT_EQ(QFileInfo(spool->path()).size(), PcmSpool::kPieceBytes)
            << "written a piece at a time, not a block at a time";
        c.end(slot);
        if (c.wholeOnDisk) {
            EXPECT_EQ(QFileInfo(spool->path()).size(), all.size());
        }
        EXPECT_EQ(spool->size(), all.size());
        // Even without a flush, readAll returns everything and leaves the whole stream in the
        // file, as the next check shows.
        EXPECT_TRUE(spool->readAll() == all);
        EXPECT_EQ(QFileInfo(spool->path()).size(), all.size());
    }

    // Through a capture source's own stop: a second of the computer's sound, converted.
    AudioSpeaker speaker(nullptr);
    // Two channels at 48000 Hz; the second of sound is written as float samples.
    speaker.onInit(WaveFormat{2, 48000});
    speaker.start();
    QByteArray second(48000 * 2 * int(sizeof(float)), '\0');
    auto* samples = reinterpret_cast<float*>(second.data());
    // A ramp repeating every 97 samples, between -0.25 and 0.25.
    for (int i = 0; i < 48000 * 2; ++i)
        samples[i] = 0.25f * float((i % 97) - 48) / 48.0f;
    speaker.SavePcmData(second);
    const std::shared_ptr<PcmSpool> recording = speaker.recording();
    ASSERT_GT(recording->size(), 0);
    // The speaker's stop writes out the gathering piece, so the file size equals the spool's size.
    speaker.stop();
    EXPECT_EQ(QFileInfo(recording->path()).size(), recording->size());
}

TEST_F(PcmSpoolTest, ARenewedSlotLeavesTheOldStreamToItsHolder) {
    PcmSpoolSlot slot;
    slot.append("abcd", 4);
    const std::shared_ptr<PcmSpool> first = slot.current();
    // A capture thread appends while the next start renews the stream.
    std::thread capture([&] {
        // 2000 appends of 2 bytes, 4000 bytes, split between the old and the new stream depending
        // on when renew lands.
        for (int i = 0; i < 2000; ++i)
            slot.append("xy", 2);
    });
    slot.renew();
    capture.join();
    EXPECT_NE(slot.current(), first);
    EXPECT_TRUE(first->readAll().startsWith("abcd"));
    // The two streams together hold exactly 4 + 4000 bytes, so no byte is lost or duplicated
    // across the renew.
    EXPECT_EQ(first->size() + slot.current()->size(), 4 + 4000);
}

} // namespace
