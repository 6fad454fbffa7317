#include "config/AppConfig.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

QString logsDir() {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/logs");
}

QString readLog(const char* name) {
    QFile file(logsDir() + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

/// Each case gets an empty data root and a logger with no destinations yet.
class LogSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        QsLogging::Logger::destroyInstance();
        QDir(AppHelper::instance()->GetAppDataPath()).removeRecursively();
    }
    void TearDown() override { QsLogging::Logger::destroyInstance(); }

    static AppConfig configAt(int level) {
        AppConfig config;
        config.load();
        config.logLevel = level;
        return config;
    }

    // One line per level, each with a marker naming its level.
    static void writeEveryLevel() {
        QLOG_TRACE() << "mark-trace";
        QLOG_DEBUG() << "mark-debug";
        QLOG_INFO() << "mark-info";
        QLOG_WARN() << "mark-warn";
        QLOG_ERROR() << "mark-error";
        QLOG_FATAL() << "mark-fatal";
        // Closing the destinations flushes the files.
        QsLogging::Logger::destroyInstance();
    }
};

TEST_F(LogSetupTest, EveryLevelReachesItsFilesAtThresholdZero) {
    configAt(0).setupLogging();
    writeEveryLevel();
    const struct {
        const char* file;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"log.txt",
         {"mark-trace", "mark-debug", "mark-info", "mark-warn", "mark-error", "mark-fatal"},
         {}},
        {"debug.txt",
         {"mark-trace", "mark-debug"},
         {"mark-info", "mark-warn", "mark-error", "mark-fatal"}},
        {"info.txt", {"mark-info"}, {"mark-trace", "mark-debug", "mark-warn", "mark-error"}},
        {"error.txt",
         {"mark-warn", "mark-error", "mark-fatal"},
         {"mark-trace", "mark-debug", "mark-info"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString text = readLog(c.file);
        for (const QString& mark : c.present)
            EXPECT_TRUE(text.contains(mark)) << qPrintable(mark);
        for (const QString& mark : c.absent)
            EXPECT_FALSE(text.contains(mark)) << qPrintable(mark);
    }
    EXPECT_TRUE(readLog("log.txt").contains(QStringLiteral("程序启动信息 - Built with Qt 5.15.2")));
    EXPECT_TRUE(readLog("info.txt").contains(QStringLiteral("Pelorin version:")));
}

TEST_F(LogSetupTest, ErrorThresholdKeepsOnlyErrorsAndDropsTheStartLines) {
    configAt(4).setupLogging();
    writeEveryLevel();
    EXPECT_EQ(readLog("debug.txt"), QString());
    EXPECT_EQ(readLog("info.txt"), QString());
    const QString errors = readLog("error.txt");
    EXPECT_TRUE(errors.contains(QStringLiteral("mark-error")));
    EXPECT_TRUE(errors.contains(QStringLiteral("mark-fatal")));
    EXPECT_FALSE(errors.contains(QStringLiteral("mark-warn")));
    EXPECT_EQ(readLog("log.txt"), errors);
    EXPECT_FALSE(readLog("log.txt").contains(QStringLiteral("程序启动")));
}

TEST(LogRotationBytesTest, MegabytesAreCountedIn64Bits) {
    const struct {
        int megabytes;
        qint64 bytes;
    } cases[] = {{10, 10485760},       {1, 1048576}, {2048, 2147483648LL},
                 {4096, 4294967296LL}, {0, 2097152}, {-3, 2097152}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        EXPECT_EQ(AppConfig::logRotationBytes(c.megabytes), c.bytes);
    }
}

TEST_F(LogSetupTest, FullFilesRotateKeepingTheConfiguredBackups) {
    AppConfig config = configAt(2);
    config.logFileMaxSizeM = 1;
    config.logFileMaxNumber = 2;
    config.setupLogging();
    const QString filler(1000, QLatin1Char('x'));
    for (int i = 0; i < 4000; ++i) // about 4 MiB: enough for more rotations than backups
        QLOG_INFO() << filler;
    QsLogging::Logger::destroyInstance();
    const QDir dir(logsDir());
    for (const char* name : {"log.txt", "info.txt"}) {
        SCOPED_TRACE(name);
        const QString base = QLatin1String(name);
        EXPECT_TRUE(dir.exists(base + QStringLiteral(".1")));
        EXPECT_TRUE(dir.exists(base + QStringLiteral(".2")));
        EXPECT_FALSE(dir.exists(base + QStringLiteral(".3")));
        EXPECT_LE(QFileInfo(dir.filePath(base)).size(), 1048576 + 2000);
    }
}

/// Collects the names created directly inside one folder, in the order they appear.
class CreationWatch {
public:
    explicit CreationWatch(const QString& dir) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_CREATE);
    }
    ~CreationWatch() { ::close(m_fd); }
    void add(const QString& dir) {
        inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_CREATE);
    }
    QStringList names() {
        QStringList result;
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0)
                    result << QFile::decodeName(event->name);
                p += sizeof(inotify_event) + event->len;
            }
        }
        return result;
    }

private:
    int m_fd = -1;
};

TEST_F(LogSetupTest, InitMakesTheFolderTreeInOrderAndNothingTheSecondTime) {
    const QString root = AppHelper::instance()->GetAppDataPath();
    QDir().mkpath(root);
    {
        CreationWatch watch(root);
        configAt(2).init();
        EXPECT_EQ(watch.names(), (QStringList{"logs", "config", "online", "record", "Cache"}));
    }
    for (const char* folder :
         {"/logs", "/config", "/config/setting", "/online", "/online/device", "/record",
          "/record/temp", "/record/rawdata", "/Cache", "/Cache/cef"})
        EXPECT_TRUE(QFileInfo(root + QLatin1String(folder)).isDir()) << folder;

    QsLogging::Logger::destroyInstance();
    CreationWatch watch(root);
    for (const char* folder : {"/config", "/online", "/record", "/Cache", "/config/setting",
                               "/online/device", "/record/temp", "/record/rawdata", "/Cache/cef"})
        watch.add(root + QLatin1String(folder));
    configAt(2).init();
    EXPECT_EQ(watch.names(), QStringList());
}

} // namespace
