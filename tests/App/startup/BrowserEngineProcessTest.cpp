#include "TavrelProcess.h"

#include <QDir>
#include <QHash>
#include <QLocalSocket>

#include <csignal>
#include <functional>

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

/// Browser helper processes below `root` (their command name, cut to 15 characters).
int browserProcessesUnder(qint64 root) {
    QHash<qint64, qint64> parents;
    QList<qint64> browsers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:") && line.mid(5).trimmed().startsWith("QtWebEngineProc"))
                browsers << pid;
            else if (line.startsWith("PPid:"))
                parents.insert(pid, line.mid(5).trimmed().toLongLong());
        }
    }
    int count = 0;
    for (qint64 pid : browsers) {
        for (int depth = 0; pid > 1 && depth < 64; ++depth) {
            pid = parents.value(pid);
            if (pid == root) {
                ++count;
                break;
            }
        }
    }
    return count;
}

/// The files mapped into `pid` whose names `match` picks.
QStringList filesMappedBy(qint64 pid, const std::function<bool(const QString& name)>& match) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.contains('/'))
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (match(path.section(QLatin1Char('/'), -1)) && !files.contains(path))
            files << path;
    }
    return files;
}

/// The GL driver (Mesa's software rasteriser alone is about 50 MB).
bool isGlDriver(const QString& name) {
    return name.endsWith(QLatin1String("_dri.so")) ||
           name.startsWith(QLatin1String("libGLX_mesa")) ||
           name.startsWith(QLatin1String("libEGL_mesa"));
}

/// The browser engine's libraries and the program's module over them.
bool isBrowserLibrary(const QString& name) {
    return name.startsWith(QLatin1String("libQt5WebEngine")) ||
           name.startsWith(QLatin1String("libTavrelBrowser"));
}

/// The streaming speech engine's libraries (gRPC, its messages, the program's module over them).
bool isStreamingLibrary(const QString& name) {
    return name.startsWith(QLatin1String("libgrpc")) ||
           name.startsWith(QLatin1String("libprotobuf")) ||
           name.startsWith(QLatin1String("libTavrelStreaming"));
}

/// What a second, visible start sends: the window comes up with its page, whose engine starts
/// and brings up its helper process.
void activateAndAwaitTheEngine(const UserFolders& folders, Tavrel& tavrel, qint64 pid) {
    QLocalSocket socket;
    socket.connectToServer(folders.path("runtime") + QStringLiteral("/Tavrel"));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("activate");
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    EXPECT_TRUE(tavrel.waitForLog(QStringLiteral("browser engine started"), 20000))
        << tavrel.log().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return browserProcessesUnder(pid) > 0; }, 30000));
}

} // namespace

// The browser engine costs its helper processes, most of the memory and, loaded, a good part of
// the start: a hidden start with no device shows no page, so it neither loads the engine nor
// starts its processes, until the window is shown with its no-device page.
TEST(BrowserEngineStart, AHiddenStartWithNoDeviceLoadsNoBrowserEngineUntilAPageIsShown) {
    UserFolders folders;
    Tavrel tavrel(folders);
    tavrel.start({QStringLiteral("-h")});
    ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
    const qint64 pid = tavrel.process().processId();
    // Not even loaded: the engine's libraries take a good part of a start to map and relocate.
    const QStringList early = filesMappedBy(pid, isBrowserLibrary);
    EXPECT_TRUE(early.isEmpty()) << early.join(QStringLiteral(", ")).toStdString();
    // Nor the streaming speech engine's, which only its engine and tester load.
    const QStringList streaming = filesMappedBy(pid, isStreamingLibrary);
    EXPECT_TRUE(streaming.isEmpty()) << streaming.join(QStringLiteral(", ")).toStdString();
    // The engine, once asked for, starts its first helper within a second or two.
    EXPECT_FALSE(testsupport::waitUntil([&] { return browserProcessesUnder(pid) > 0; }, 4000))
        << "browser processes: " << browserProcessesUnder(pid);
    EXPECT_FALSE(tavrel.log().contains(QStringLiteral("browser engine started")));

    activateAndAwaitTheEngine(folders, tavrel, pid);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(filesMappedBy(pid, isBrowserLibrary).isEmpty());

    ASSERT_TRUE(tavrel.signal(SIGTERM)) << "the program is not running";
    EXPECT_EQ(tavrel.exitCode(), 0);
}

// On a display with GL the engine's GL share context would load the GL driver while the
// application object is made. A hidden start loads none; the page of a later activation still
// comes up, its engine compositing in software.
TEST(BrowserEngineStart, AHiddenStartOnAGlDisplayLoadsNoGlDriverAndStillShowsItsPage) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display: runs under Xvfb";
    UserFolders folders;
    Tavrel tavrel(folders);
    QProcessEnvironment env = folders.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    tavrel.process().setProcessEnvironment(env);
    tavrel.start({QStringLiteral("-h")});
    ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
    const qint64 pid = tavrel.process().processId();
    const QStringList drivers = filesMappedBy(pid, isGlDriver);
    EXPECT_TRUE(drivers.isEmpty()) << drivers.join(QStringLiteral(", ")).toStdString();

    activateAndAwaitTheEngine(folders, tavrel, pid);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(tavrel.signal(SIGTERM)) << "the program is not running";
    EXPECT_EQ(tavrel.exitCode(), 0);
}
