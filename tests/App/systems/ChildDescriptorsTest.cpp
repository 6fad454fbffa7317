// Every program the program starts inherits standard input, output and error and nothing else of
// it: not a file, not a listening socket, whoever opened them and with whatever flags. The test
// process holds such descriptors opened without close-on-exec, as the browser engine and
// libraries do. PATH and the descriptors are the process's, so these cases run in a program of
// their own.
#include "TestView.h"
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"

#include "Tool/ProcessGuard.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "qui/control/ClickableLabel.h"
#include "startup/StartupSequence.h"
#include "systems/DesktopLauncher.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/UrlOpener.h"
#include "systems/UserProcess.h"
#include "util/WebServerHelper.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef PELORIN_DESCRIPTOR_REPORTER
#error "PELORIN_DESCRIPTOR_REPORTER names the stand-in program"
#endif

namespace {

/// What /proc tells of a descriptor: "socket:[…]", "pipe:[…]" or a path.
QString targetOf(const QString& link) {
    char target[512] = {};
    const QByteArray path = QFile::encodeName(link);
    return ::readlink(path.constData(), target, sizeof target - 1) > 0
               ? QString::fromLocal8Bit(target)
               : QString();
}

/// The descriptors of a running process, "<number> <target>".
QStringList descriptorsOf(qint64 pid) {
    QStringList lines;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& name :
         fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries))
        lines << name + QLatin1Char(' ') + targetOf(fds.filePath(name));
    return lines;
}

/// The children of this process whose program has this file name.
QList<qint64> childrenRunning(const QString& program) {
    QList<qint64> found;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(name));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        if (!text.contains(QStringLiteral("\nPPid:\t") + self + QLatin1Char('\n')))
            continue;
        if (QFileInfo(targetOf(QStringLiteral("/proc/%1/exe").arg(name))).fileName() == program)
            found << pid;
    }
    return found;
}

/// Descriptors above 2 of a list: what the child should not have been handed.
QStringList beyondStandard(const QStringList& lines) {
    QStringList extra;
    for (const QString& line : lines)
        if (line.section(QLatin1Char(' '), 0, 0).toInt() > 2)
            extra << line;
    return extra;
}

class ChildDescriptors : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No session bus: the screen lock goes to loginctl.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelorin-test-bus");
        StartupSequence::prepareProcess();
        Configurations::get()->appConfig.init();
    }

    void SetUp() override {
        ASSERT_TRUE(bin.isValid() && reports.isValid() && folder.isValid() && data.isValid());
        for (const char* name :
             {"xdg-open", "xdg-mime", "loginctl", "pelorin-fake-tool", "pelorin-guarded-tool"}) {
            const QString copy = bin.filePath(QLatin1String(name));
            ASSERT_TRUE(QFile::copy(QStringLiteral(PELORIN_DESCRIPTOR_REPORTER), copy));
            ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner));
        }
        path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qputenv("PELORIN_CHILD_REPORTS", QFile::encodeName(reports.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        // Qt would prefer these to xdg-open.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");

        // Held the way others in the process hold theirs: without close-on-exec.
        markerFile = ::open(QFile::encodeName(folder.filePath(QStringLiteral("marker"))),
                            O_RDWR | O_CREAT, 0600);
        ASSERT_GT(markerFile, 2);
        markerSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(markerSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(markerSocket, 1), 0);
        ASSERT_FALSE(::fcntl(markerFile, F_GETFD) & FD_CLOEXEC);
        ASSERT_FALSE(::fcntl(markerSocket, F_GETFD) & FD_CLOEXEC);

        QObject::connect(&view, &TestView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
    }

    void TearDown() override {
        ::close(markerFile);
        ::close(markerSocket);
        qputenv("PATH", path);
    }

    /// The descriptors the named stand-in was started with.
    QStringList reportOf(const char* name) {
        return testsupport::takeChildReport(reports.filePath(QLatin1String(name)));
    }

    /// The page's answer code to a query.
    int ask(const QString& request) {
        const int before = view.answers().size();
        view.send(request, ++queryId);
        if (!testsupport::waitUntil([&] { return view.answers().size() > before; }, 20000))
            return -1;
        const QJsonObject answer =
            QJsonDocument::fromJson(view.answers().at(before).query.response().toUtf8()).object();
        return answer.value(QStringLiteral("code")).toInt(-1);
    }

    QTemporaryDir bin;
    QTemporaryDir reports;
    QTemporaryDir folder;
    QTemporaryDir data;
    QByteArray path;
    TestView view;
    int64_t queryId = 0;
    int markerFile = -1;
    int markerSocket = -1;
};

TEST_F(ChildDescriptors, EveryStartedProgramHoldsOnlyTheStandardThree) {
    const QString shown = folder.path();
    ClickableLabel label;
    label.setLink(shown);
    const struct {
        const char* name;
        std::function<bool()> start;
        const char* program;
    } cases[] = {
        {"operation/openPath",
         [&] { return ask(QStringLiteral("/operation/openPath?path=") + shown) == 0; }, "xdg-open"},
        {"operation/openRecordPath",
         [&] { return ask(QStringLiteral("/operation/openRecordPath")) == 0; }, "xdg-open"},
        {"UrlOpener::open, a page's web address",
         [] { return UrlOpener::system().open(QUrl(QStringLiteral("https://127.0.0.1:9/p"))); },
         "xdg-open"},
        {"a label's link",
         [&] {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&label, &press);
             return true;
         },
         "xdg-open"},
        {"QDesktopServices::openUrl, Qt's callers",
         [&] { return QDesktopServices::openUrl(QUrl::fromLocalFile(shown)); }, "xdg-open"},
        {"DesktopLauncher::startDetached",
         [] {
             return DesktopLauncher::instance().startDetached(QStringLiteral("pelorin-fake-tool"),
                                                              {QStringLiteral("-x")});
         },
         "pelorin-fake-tool"},
        {"UserProcess, waited for",
         [] {
             UserProcess process;
             process.start(QStringLiteral("pelorin-fake-tool"), QStringList());
             return process.waitForFinished(20000) && process.exitCode() == 0;
         },
         "pelorin-fake-tool"},
        {"the URL-scheme registration",
         [] { return OsHelper::instance()->registerUrlScheme(QStringLiteral("pelorinfdtest")); },
         "xdg-mime"},
        {"the launcher's screen lock",
         [] {
             QString error;
             return DesktopLauncher::instance().lockScreen(&error);
         },
         "loginctl"},
        {"the process guard",
         [&] {
             ProcessGuard guard;
             guard.startProcess(bin.filePath(QStringLiteral("pelorin-guarded-tool")), {});
             // The guard kills its child when it goes: let the stand-in write first.
             return testsupport::waitUntil(
                 [&] { return QFile::exists(reports.filePath("pelorin-guarded-tool")); }, 20000);
         },
         "pelorin-guarded-tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.start());
        const QStringList report = reportOf(c.program);
        ASSERT_FALSE(report.isEmpty());
        EXPECT_NE(report.first(), QStringLiteral("<no report>"));
        EXPECT_EQ(beyondStandard(report).join(QStringLiteral("; ")).toStdString(), "");
    }
}

// nginx comes from the system folders, not from PATH: its descriptors are read from outside.
// It opens its own (its port, its logs); none of ours may be among them.
TEST_F(ChildDescriptors, TheWebServerHoldsNoneOfOurs) {
    ASSERT_FALSE(QStandardPaths::findExecutable("nginx", {"/usr/sbin"}).isEmpty())
        << "nginx-light is not installed";
    ASSERT_TRUE(QDir().mkpath(WebServerHelper::htmlFolder()));
    const QString marker = targetOf(QStringLiteral("/proc/self/fd/%1").arg(markerFile));
    const QString socket = targetOf(QStringLiteral("/proc/self/fd/%1").arg(markerSocket));
    ASSERT_FALSE(marker.isEmpty() || socket.isEmpty());

    WebServerHelper helper;
    Configurations::get()->appConfig.webServerPort = testsupport::freeLoopbackPort();
    helper.start();
    QList<qint64> servers;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !(servers = childrenRunning(QStringLiteral("nginx"))).isEmpty(); }, 20000));
    // Its own files are open once it serves.
    testsupport::waitUntil([&] { return helper.isRunning(); }, 10000);
    const QStringList held = descriptorsOf(servers.first());
    helper.stop();
    EXPECT_FALSE(held.isEmpty());
    for (const QString& line : held) {
        const QString target = line.section(QLatin1Char(' '), 1);
        EXPECT_NE(target, marker) << line.toStdString();
        EXPECT_NE(target, socket) << line.toStdString();
    }
}

} // namespace
