/*
 * Checks QsLog's destinations: file destinations that rotate by size into numbered backups, a file
 * destination limited to a band of levels, the debug output destination on stderr, and functor
 * destinations that call a function or emit a queued signal. RotationTest gives each test a
 * temporary folder holding log.txt and its .N backups, with helpers to seed, read and block those
 * files.
 */
#include "QsLog.h"
#include "QsLogDestFile.h"
#include "QsLogDestFunctor.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QsLogging;

namespace {

/// A temporary log folder with helpers to seed and read "log.txt" and its numbered backups.
class RotationTest : public ::testing::Test {
protected:
    QString log() const { return dir.filePath(QStringLiteral("log.txt")); }
    QString backup(int i) const { return log() + QLatin1Char('.') + QString::number(i); }

    static void put(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Rotation is on; maxSize is the byte limit and backups the number of old files to keep.
    DestinationPtr rotating(qint64 maxSize, int backups) const {
        return DestinationFactory::MakeFileDestination(
            log(), EnableLogRotation, MaxSizeBytes(maxSize), MaxOldLogCount(backups));
    }
    // A directory that cannot be deleted or renamed over, to make a rotation step fail.
    void blockWithFolder(const QString& path) const {
        // The inner folder keeps the folder non-empty.
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    }

    QTemporaryDir dir;
};

TEST_F(RotationTest, LineThatPassesTheLimitRotatesBeforeItIsWritten) {
    auto dest = rotating(100, 3);
    const QString line(30, QLatin1Char('x')); // 30, 60, 90 fit; 120 is over 100
    // After three lines the file holds 93 bytes with line ends, and 93 + 30 > 100, so the fourth
    // line rotates the file to .1 and starts a new log.
    for (int i = 1; i <= 4; ++i)
        dest->write(line, InfoLevel);
    EXPECT_EQ(read(backup(1)), (line + "\n").toUtf8().repeated(3));
    EXPECT_EQ(read(log()), (line + "\n").toUtf8());
    // Only one rotation happened, so there is no .2.
    EXPECT_FALSE(QFile::exists(backup(2)));
}

TEST_F(RotationTest, SizeIsCountedInUtf8Bytes) {
    auto dest = rotating(10, 1);
    dest->write(QStringLiteral("ääää"), InfoLevel); // 8 bytes, 4 characters
    dest->write(QStringLiteral("ää"), InfoLevel);   // file now 9 bytes + 4 > 10
    EXPECT_EQ(read(backup(1)), QByteArray("ääää\n"));
    EXPECT_EQ(read(log()), QByteArray("ää\n"));
}

TEST_F(RotationTest, ExistingBackupsShiftUpAndTheOldestFallsOff) {
    put(log(), "L0\n");
    put(backup(1), "B1\n");
    put(backup(2), "B2\n");
    auto dest = rotating(10, 3);
    dest->write(QStringLiteral("xxxxxxxx"), InfoLevel); // 3 + 8 > 10
    EXPECT_EQ(read(log()), QByteArray("xxxxxxxx\n"));
    EXPECT_EQ(read(backup(1)), QByteArray("L0\n"));
    EXPECT_EQ(read(backup(2)), QByteArray("B1\n"));
    EXPECT_EQ(read(backup(3)), QByteArray("B2\n"));

    // The line written right after a rotation is not counted; the next two bring it over.
    dest->write(QStringLiteral("yyyyyyyy"), InfoLevel);
    dest->write(QStringLiteral("zzzzzzzz"), InfoLevel);
    EXPECT_EQ(read(log()), QByteArray("zzzzzzzz\n"));
    EXPECT_EQ(read(backup(1)), QByteArray("xxxxxxxx\nyyyyyyyy\n"));
    EXPECT_EQ(read(backup(2)), QByteArray("L0\n"));
    EXPECT_EQ(read(backup(3)), QByteArray("B1\n"));
    // With three backups kept, B2, which had moved to .3, falls off.
    EXPECT_FALSE(QFile::exists(backup(4)));
}

TEST_F(RotationTest, GapInTheBackupsStopsTheShift) {
    put(log(), "L0\n");
    put(backup(2), "B2\n");
    auto dest = rotating(5, 3);
    // 3 + 4 > 5 rotates L0 to .1; with no .1 before, the shift stops there, so .2 keeps B2 and
    // nothing moves to .3.
    dest->write(QStringLiteral("xxxx"), InfoLevel);
    EXPECT_EQ(read(backup(1)), QByteArray("L0\n"));
    EXPECT_EQ(read(backup(2)), QByteArray("B2\n"));
    EXPECT_FALSE(QFile::exists(backup(3)));
}

TEST_F(RotationTest, AtMostTenBackupsAreKept) {
    auto dest = rotating(0, 25); // every line rotates
    // Fifteen lines with 25 backups requested still leave only .1 to .10, so the count is capped
    // at ten.
    for (int i = 1; i <= 15; ++i)
        dest->write(QString::number(i), InfoLevel);
    EXPECT_EQ(read(log()), QByteArray("15\n"));
    EXPECT_EQ(read(backup(1)), QByteArray("14\n"));
    EXPECT_EQ(read(backup(10)), QByteArray("5\n"));
    EXPECT_FALSE(QFile::exists(backup(11)));
}

TEST_F(RotationTest, NoBackupsDeletesTheLogAndStartsAnEmptyOne) {
    auto dest = rotating(10, 0);
    dest->write(QStringLiteral("first..."), InfoLevel);
    // The first line counts 9 bytes, and 9 + 8 > 10 rotates; with zero backups the first line is
    // lost instead of renamed.
    dest->write(QStringLiteral("second.."), InfoLevel);
    EXPECT_EQ(read(log()), QByteArray("second..\n"));
    EXPECT_FALSE(QFile::exists(backup(1)));
}

TEST_F(RotationTest, LevelBandTakesOnlyItsLevelsAndCountsOnlyThose) {
    auto dest = DestinationFactory::MakeLevelFileDestination(
        log(), WarnLevel, FatalLevel, EnableLogRotation, MaxSizeBytes(20), MaxOldLogCount(1));
    const QString line(15, QLatin1Char('i'));
    // Trace, debug, info and the off level lie outside the Warn to Fatal band, so they are neither
    // written nor counted.
    for (Level level : {TraceLevel, DebugLevel, InfoLevel, InfoLevel, OffLevel})
        dest->write(line, level);
    // Had the ignored lines been counted, this one would have rotated first.
    dest->write(QStringLiteral("warn-line-15-ch"), WarnLevel);
    EXPECT_FALSE(QFile::exists(backup(1)));
    EXPECT_EQ(read(log()), QByteArray("warn-line-15-ch\n"));

    // The warn line counts 16 bytes, and 16 + 10 > 20, so the error line triggers the rotation;
    // the fatal line then joins it in the new file.
    dest->write(QStringLiteral("error-line"), ErrorLevel);
    dest->write(QStringLiteral("fatal"), FatalLevel);
    EXPECT_EQ(read(backup(1)), QByteArray("warn-line-15-ch\n"));
    EXPECT_EQ(read(log()), QByteArray("error-line\nfatal\n"));
}

TEST_F(RotationTest, WithoutRotationTheFileIsEmptiedWithRotationItIsAppended) {
    struct Case {
        LogRotationOption rotation;
        QByteArray expected;
    };
    // Each case seeds the log with "old": without rotation, opening empties the file; with
    // rotation, new lines are appended.
    for (const Case& c :
         {Case{DisableLogRotation, "new\n"}, Case{EnableLogRotation, "old\nnew\n"}}) {
        SCOPED_TRACE(c.rotation);
        put(log(), "old\n");
        auto dest = DestinationFactory::MakeFileDestination(log(), c.rotation, MaxSizeBytes(1000),
                                                            MaxOldLogCount(2));
        EXPECT_TRUE(dest->isValid());
        dest->write(QStringLiteral("new"), InfoLevel);
        EXPECT_EQ(read(log()), c.expected);
    }
}

TEST_F(RotationTest, FailedRenameOfTheLogIsReportedOnStderrAndRetriedOnTheNextLine) {
    // 11 bytes are on disk, over the limit of 5, so the first write tries to rotate into .1, where
    // a folder blocks the rename.
    put(log(), "0123456789\n");
    blockWithFolder(backup(1));
    auto dest = rotating(5, 1);

    testing::internal::CaptureStderr();
    dest->write(QStringLiteral("two"), InfoLevel);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string expected =
        ("QsLog: could not rename log " + log() + " to " + backup(1)).toStdString();
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '1') << "stderr texts carry no line end";
    // The old file was reopened for appending and still counts as too big.
    EXPECT_EQ(read(log()), QByteArray("0123456789\ntwo\n"));
    // The next line tries the rotation again and reports the same failure.
    testing::internal::CaptureStderr();
    dest->write(QStringLiteral("three"), InfoLevel);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(expected), std::string::npos);
}

TEST_F(RotationTest, FailedRenameOfABackupIsReportedAndTheWalkGoesOn) {
    put(backup(1), "B1\n");
    put(backup(2), "B2\n");
    blockWithFolder(backup(3));
    // A limit of 0 forces a rotation on the first write; the rename of .2 to .3 fails, yet .2
    // still ends up with B1's content and the new line goes to the log.
    auto dest = rotating(0, 3);
    testing::internal::CaptureStderr();
    dest->write(QStringLiteral("x"), InfoLevel);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            ("QsLog: could not rename backup " + backup(2) + " to " + backup(3)).toStdString()),
        std::string::npos)
        << err;
    EXPECT_EQ(read(backup(2)), QByteArray("B1\n"));
    EXPECT_EQ(read(log()), QByteArray("x\n"));
}

TEST_F(RotationTest, UnopenableFileIsReportedAndTheDestinationStillTakesLines) {
    const QString path = dir.filePath(QStringLiteral("missing/folder/log.txt"));
    testing::internal::CaptureStderr();
    auto dest = DestinationFactory::MakeFileDestination(path);
    // The message reaches stderr with no line end, and the destination then reports itself
    // invalid.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              ("QsLog: could not open log file " + path).toStdString());
    EXPECT_FALSE(dest->isValid());
    // Writing to the invalid destination is still allowed; the call only has to return.
    dest->write(QStringLiteral("lost"), ErrorLevel);
}

TEST(DebugOutputDestination, WritesEachLineWithALineEndToStderr) {
    auto dest = DestinationFactory::MakeDebugOutputDestination();
    EXPECT_TRUE(dest->isValid());
    testing::internal::CaptureStderr();
    // Non-ASCII text reaches stderr as UTF-8 bytes, and each line gets a line end.
    dest->write(QStringLiteral("[INFO  ] grüß"), InfoLevel);
    dest->write(QStringLiteral("second"), ErrorLevel);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[INFO  ] grüß\nsecond\n"));
}

// A function-static store, so the plain function below, which has no object, can record lines into
// it.
std::vector<std::pair<QString, Level>>& functorLines() {
    static std::vector<std::pair<QString, Level>> lines;
    return lines;
}
void collectLine(const QString& line, Level level) {
    functorLines().emplace_back(line, level);
}

/// Receives lines through the functor destination's queued signal.
class LineReceiver : public QObject {
    Q_OBJECT
public slots:
    void onLine(const QString& line, int level) { received.append({line, level}); }

public:
    QVector<QPair<QString, int>> received;
};

TEST(FunctorDestination, FunctionGetsEveryLineSignalOnlyThoseAboveTrace) {
    functorLines().clear();
    auto dest = DestinationFactory::MakeFunctorDestination(&collectLine);
    auto* functor = dynamic_cast<FunctorDestination*>(dest.data());
    ASSERT_NE(functor, nullptr);
    QVector<int> signalled;
    // The lambda runs as soon as the signal is emitted, so signalled can be checked right after
    // the writes; the function gets all three lines, but the signal skips the trace line.
    QObject::connect(functor, &FunctorDestination::logMessageReady,
                     [&signalled](const QString&, int level) { signalled.append(level); });

    dest->write(QStringLiteral("t"), TraceLevel);
    dest->write(QStringLiteral("d"), DebugLevel);
    dest->write(QStringLiteral("e"), ErrorLevel);
    ASSERT_EQ(functorLines().size(), 3u);
    EXPECT_EQ(functorLines().front(), std::make_pair(QStringLiteral("t"), TraceLevel));
    EXPECT_EQ(signalled, (QVector<int>{DebugLevel, ErrorLevel}));
}

TEST(FunctorDestination, ReceiverGetsLinesQueuedInOrder) {
    LineReceiver receiver;
    auto dest = DestinationFactory::MakeFunctorDestination(&receiver, SLOT(onLine(QString, int)));
    dest->write(QStringLiteral("trace"), TraceLevel);
    dest->write(QStringLiteral("one"), InfoLevel);
    dest->write(QStringLiteral("two"), WarnLevel);
    EXPECT_TRUE(receiver.received.isEmpty()) << "delivery is queued";
    // Spinning the event loop delivers the queued calls; the trace line never arrives, so two is
    // the full count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return receiver.received.size() == 2; }));
    EXPECT_EQ(receiver.received.at(0), qMakePair(QStringLiteral("one"), int(InfoLevel)));
    EXPECT_EQ(receiver.received.at(1), qMakePair(QStringLiteral("two"), int(WarnLevel)));
}

} // namespace

#include "LogDestinationsTest.moc"
