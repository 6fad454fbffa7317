#include "startup/CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// The crashing child is a fresh run of this program, not a fork of a threaded Qt process.
class CrashFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // The child runs this fixture anew, so the folder must be the same path in both.
    void SetUp() override {
        QDir(root()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root()));
    }
    static QString root() { return QDir::homePath() + QStringLiteral("/crash-data"); }

    QStringList dumps() const {
        return QDir(root()).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    }
};

void crashBy(int signal, const QString& folder) {
    CrashHandler::install();
    CrashHandler::prepare(folder, QStringLiteral("Tavrel"), QStringLiteral("1.0.1.0"));
    if (signal == SIGSEGV) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (signal == SIGABRT) {
        std::abort();
    } else {
        std::raise(signal);
    }
}

// One death test per case: the child reruns the case up to its own death test.
class CrashBySignal : public CrashFile, public ::testing::WithParamInterface<int> {};

TEST_P(CrashBySignal, LeavesANamedBacktraceAndKillsBySignal) {
    const int signal = GetParam();
    EXPECT_EXIT(crashBy(signal, root()), ::testing::KilledBySignal(signal), "");
    const QStringList files = dumps();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Tavrel 1\\.0\\.1\\.0 \\d{4}-\\d\\d-\\d\\d-\\d{6}\\.dmp$"))
                    .match(files.first())
                    .hasMatch())
        << files.first().toStdString();
    QFile dump(root() + QLatin1Char('/') + files.first());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray text = dump.readAll();
    EXPECT_TRUE(text.startsWith("fatal signal " + QByteArray::number(signal) + "\nbacktrace:\n"))
        << text.constData();
    // backtrace_symbols_fd names the objects the frames lie in.
    EXPECT_TRUE(text.contains("test_crash_handler")) << text.constData();
    EXPECT_TRUE(text.contains("libTavrelCore.so")) << text.constData();
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, CrashBySignal,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE));

TEST_F(CrashFile, AnUnwritableFolderReportsOnStandardErrorAndStillDies) {
    const QString missing = root() + QStringLiteral("/no/such/folder");
    EXPECT_EXIT(crashBy(SIGSEGV, missing), ::testing::KilledBySignal(SIGSEGV),
                "dumpFile not vaild");
    EXPECT_TRUE(dumps().isEmpty());
}

TEST(CrashHandlerPrefix, NamesFolderApplicationAndVersion) {
    CrashHandler::prepare(QStringLiteral("/data/root"), QStringLiteral("Tavrel"),
                          QStringLiteral("2.3.0"));
    EXPECT_EQ(CrashHandler::preparedPrefix(), QStringLiteral("/data/root/Tavrel 2.3.0 "));
}

} // namespace
