// Process start to a serving event loop (the instance socket answers "echo"), in wall time and
// in the CPU time the process's threads spent until then, and resident memory after 10 idle
// seconds, for a hidden start with fresh user folders, beside a minimal tray program. Each round
// starts both with folders of their own; min and median of the rounds.
//
//   build/bench/bench_startup [rounds] [idle seconds]
//
// As root with unshare and xvfb-run it runs itself again in a network namespace of its own
// under Xvfb, so nothing the program starts reaches beyond this machine and both draw on the
// same X server; otherwise it says so and runs where it is.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

const char* const kInsideVariable = "PELORIN_STARTUP_BENCH_INSIDE";

struct Sample {
    double startMs = -1;
    /// CPU time of the process's threads (the main thread's and those still running) up to the
    /// answer: other programs of a loaded machine move it far less than the wall time.
    double cpuMs = 0;
    double mainMb = 0;
    double treeMb = 0;
    int browserProcesses = 0;
};

struct ProcessEntry {
    qint64 parent = 0;
    QByteArray name;
    double residentMb = 0;
};

QHash<qint64, ProcessEntry> processTable() {
    QHash<qint64, ProcessEntry> table;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ProcessEntry process;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                process.name = line.mid(5).trimmed();
            else if (line.startsWith("PPid:"))
                process.parent = line.mid(5).trimmed().toLongLong();
            else if (line.startsWith("VmRSS:"))
                process.residentMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
        table.insert(pid, process);
    }
    return table;
}

bool descendsFrom(const QHash<qint64, ProcessEntry>& table, qint64 pid, qint64 root) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        pid = table.value(pid).parent;
        if (pid == root)
            return true;
    }
    return false;
}

/// CPU time of the process's living threads so far, from the scheduler's statistics (ns).
double processCpuMs(qint64 pid) {
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

/// Answers once the socket's owner echoes in its event loop.
bool answers(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(50))
        return false;
    socket.write("echo");
    return socket.waitForBytesWritten(1000) && socket.waitForReadyRead(2000) &&
           socket.readAll() == "echo";
}

/// User folders of their own (home, XDG data, config, cache, runtime) for one program.
struct Folders {
    Folders() {
        for (const char* name : {"home", "data", "config", "cache", "runtime"})
            QDir(dir.path()).mkpath(QLatin1String(name));
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString filePath(const QString& name) const { return dir.filePath(name); }
    QString runtime() const { return dir.filePath(QStringLiteral("runtime")); }
    QTemporaryDir dir;
};

/// One start in `folders`: the time to a serving loop, then (with `idleMs`) the memory after
/// that idle time.
Sample runOnce(const QString& program, const QStringList& arguments, const QString& socketName,
               const Folders& folders, int idleMs) {
    Sample sample;
    const QString runtime = folders.runtime();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folders.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folders.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folders.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return sample;
    }
    const QString socketPath = runtime + QLatin1Char('/') + socketName;
    while (timer.elapsed() < 30000 && process.state() == QProcess::Running) {
        if (answers(socketPath)) {
            sample.startMs = timer.nsecsElapsed() / 1e6;
            sample.cpuMs = processCpuMs(process.processId());
            break;
        }
        QThread::msleep(2);
    }
    if (sample.startMs >= 0) {
        QThread::msleep(static_cast<unsigned long>(idleMs));
        const QHash<qint64, ProcessEntry> table = processTable();
        const qint64 root = process.processId();
        sample.mainMb = table.value(root).residentMb;
        sample.treeMb = sample.mainMb;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (!descendsFrom(table, it.key(), root))
                continue;
            sample.treeMb += it.value().residentMb;
            if (it.value().name.startsWith("QtWebEngineProc"))
                ++sample.browserProcesses;
        }
    } else {
        std::fprintf(stderr, "%s never answered on %s\n", qPrintable(program),
                     qPrintable(socketPath));
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return sample;
}

double minOf(std::vector<double> values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Runs this program again in a network namespace under Xvfb; -1 when that is not possible.
int runInsideNamespace(const QStringList& arguments) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (geteuid() != 0 || unshare.isEmpty() || xvfbRun.isEmpty())
        return -1;
    QProcess inside;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kInsideVariable), QStringLiteral("1"));
    env.remove(QStringLiteral("DISPLAY"));
    inside.setProcessEnvironment(env);
    inside.setProcessChannelMode(QProcess::ForwardedChannels);
    inside.start(unshare, QStringList{QStringLiteral("--net"), QStringLiteral("--"), xvfbRun,
                                      QStringLiteral("-a"), QStringLiteral("-s"),
                                      QStringLiteral("-screen 0 1920x1080x24"),
                                      QCoreApplication::applicationFilePath()} +
                              arguments);
    if (!inside.waitForStarted(5000) || !inside.waitForFinished(-1))
        return -1;
    return inside.exitStatus() == QProcess::NormalExit ? inside.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (!qEnvironmentVariableIsSet(kInsideVariable)) {
        const int code = runInsideNamespace(arguments);
        if (code >= 0)
            return code;
        std::printf("note: not in a network namespace under Xvfb (needs root, unshare and "
                    "xvfb-run); running here%s\n",
                    qEnvironmentVariableIsSet("DISPLAY") ? "" : " on the offscreen platform");
    }
    const int rounds = std::max(1, arguments.value(0, QStringLiteral("3")).toInt());
    const int idleMs = std::max(0, arguments.value(1, QStringLiteral("10")).toInt()) * 1000;

    // Each round starts both programs twice in folders of their own: first as a first start
    // (fresh folders: the program's first run sets up its data root), then again in the same
    // folders, as a hidden start at login finds them.
    std::vector<double> oursStart, anchorStart, oursMain, oursTree, anchorMain, startRatio;
    std::vector<double> oursLater, anchorLater, laterRatio;
    std::vector<double> oursCpu, anchorCpu, cpuRatio, oursLaterCpu, anchorLaterCpu, laterCpuRatio;
    int browserProcesses = 0;
    const QStringList hidden{QStringLiteral("-h")};
    for (int round = 0; round < rounds; ++round) {
        const Folders oursFolders;
        const Folders anchorFolders;
        const Sample ours = runOnce(QStringLiteral(PELORIN_PROGRAM), hidden,
                                    QStringLiteral("Tavrel"), oursFolders, 0);
        const Sample anchor = runOnce(QStringLiteral(PELORIN_TRAY_ANCHOR), {},
                                      QStringLiteral("TrayAnchor"), anchorFolders, 0);
        const Sample oursAgain = runOnce(QStringLiteral(PELORIN_PROGRAM), hidden,
                                         QStringLiteral("Tavrel"), oursFolders, idleMs);
        const Sample anchorAgain = runOnce(QStringLiteral(PELORIN_TRAY_ANCHOR), {},
                                           QStringLiteral("TrayAnchor"), anchorFolders, idleMs);
        if (ours.startMs < 0 || anchor.startMs < 0 || oursAgain.startMs < 0 ||
            anchorAgain.startMs < 0)
            return 1;
        std::printf("round %d: first start %.1f ms, CPU %.1f ms (anchor %.1f ms, CPU %.1f ms), "
                    "later start %.1f ms, CPU %.1f ms (anchor %.1f ms, CPU %.1f ms), resident "
                    "%.1f MB, with helper processes %.1f MB (anchor %.1f MB), browser processes "
                    "%d\n",
                    round + 1, ours.startMs, ours.cpuMs, anchor.startMs, anchor.cpuMs,
                    oursAgain.startMs, oursAgain.cpuMs, anchorAgain.startMs, anchorAgain.cpuMs,
                    oursAgain.mainMb, oursAgain.treeMb, anchorAgain.mainMb,
                    oursAgain.browserProcesses);
        std::fflush(stdout);
        oursStart.push_back(ours.startMs);
        anchorStart.push_back(anchor.startMs);
        startRatio.push_back(ours.startMs / anchor.startMs);
        oursLater.push_back(oursAgain.startMs);
        anchorLater.push_back(anchorAgain.startMs);
        laterRatio.push_back(oursAgain.startMs / anchorAgain.startMs);
        oursCpu.push_back(ours.cpuMs);
        anchorCpu.push_back(anchor.cpuMs);
        cpuRatio.push_back(anchor.cpuMs > 0 ? ours.cpuMs / anchor.cpuMs : 0);
        oursLaterCpu.push_back(oursAgain.cpuMs);
        anchorLaterCpu.push_back(anchorAgain.cpuMs);
        laterCpuRatio.push_back(anchorAgain.cpuMs > 0 ? oursAgain.cpuMs / anchorAgain.cpuMs : 0);
        oursMain.push_back(oursAgain.mainMb);
        oursTree.push_back(oursAgain.treeMb);
        anchorMain.push_back(anchorAgain.mainMb);
        browserProcesses = std::max(browserProcesses, oursAgain.browserProcesses);
    }
    const auto startLine = [](const char* which, const std::vector<double>& ours,
                              const std::vector<double>& anchor, const std::vector<double>& ratio) {
        std::printf("%s to a serving event loop, ms (min / median): ours (GUI thread first) "
                    "%.1f / %.1f, anchor least Qt tray program (GUI thread) %.1f / %.1f, ours "
                    "over anchor %.2fx / %.2fx; goal < 300 ms and <= 1.5x median\n",
                    which, minOf(ours), medianOf(ours), minOf(anchor), medianOf(anchor),
                    minOf(ratio), medianOf(ratio));
    };
    const auto cpuLine = [](const char* which, const std::vector<double>& ours,
                            const std::vector<double>& anchor, const std::vector<double>& ratio) {
        std::printf("%s to a serving event loop, CPU time of the process, ms (min / median): "
                    "ours %.1f / %.1f, anchor %.1f / %.1f, ours over anchor %.2fx / %.2fx\n",
                    which, minOf(ours), medianOf(ours), minOf(anchor), medianOf(anchor),
                    minOf(ratio), medianOf(ratio));
    };
    startLine("hidden start in fresh folders (a first run)", oursStart, anchorStart, startRatio);
    startLine("hidden start in the folders of an earlier run (a start at login)", oursLater,
              anchorLater, laterRatio);
    cpuLine("hidden start in fresh folders (a first run)", oursCpu, anchorCpu, cpuRatio);
    cpuLine("hidden start in the folders of an earlier run (a start at login)", oursLaterCpu,
            anchorLaterCpu, laterCpuRatio);
    std::printf("idle resident memory after %d s, MB (min / median): ours %.1f / %.1f, with "
                "helper processes %.1f / %.1f, tray anchor %.1f / %.1f; goal < 80 MB and no "
                "browser process (seen: %d)\n",
                idleMs / 1000, minOf(oursMain), medianOf(oursMain), minOf(oursTree),
                medianOf(oursTree), minOf(anchorMain), medianOf(anchorMain), browserProcesses);
    return 0;
}
