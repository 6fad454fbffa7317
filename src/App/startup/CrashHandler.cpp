#include "startup/CrashHandler.h"

#include "systems/PrivateFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 128;
constexpr size_t kPathCapacity = 4096;

// Filled before any crash; the handler only reads it. Allocation is not allowed there.
char g_prefix[kPathCapacity] = {0};
std::atomic<size_t> g_prefixLength{0};

void writeText(int fd, const char* text) {
    const size_t length = std::strlen(text);
    ssize_t written = ::write(fd, text, length);
    (void)written;
}

void writeNumber(int fd, int value) {
    char digits[16];
    int n = 0;
    unsigned v = value < 0 ? unsigned(-value) : unsigned(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 15);
    char text[18];
    int at = 0;
    if (value < 0)
        text[at++] = '-';
    while (n)
        text[at++] = digits[--n];
    text[at] = 0;
    writeText(fd, text);
}

void writeReport(int fd, int signal, void* const* frames, int count) {
    writeText(fd, "fatal signal ");
    writeNumber(fd, signal);
    writeText(fd, "\nbacktrace:\n");
    backtrace_symbols_fd(frames, count, fd);
}

void onFatalSignal(int signal) {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    int fd = -1;
    const size_t prefixLength = g_prefixLength.load();
    if (prefixLength > 0) {
        char path[kPathCapacity + 32];
        std::memcpy(path, g_prefix, prefixLength);
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        const size_t stamp = strftime(path + prefixLength, 32, "%Y-%m-%d-%H%M%S.dmp", &local);
        path[prefixLength + stamp] = 0;
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, PrivateFiles::FileMode);
    }
    if (fd < 0) {
        writeText(STDERR_FILENO, "dumpFile not vaild\n");
        writeReport(STDERR_FILENO, signal, frames, count);
    } else {
        writeReport(fd, signal, frames, count);
        ::close(fd);
    }
    // The default action ends the process by the same signal once the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void CrashHandler::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A stack overflow leaves no stack for the handler: it runs on a stack of its own.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);
    // backtrace() loads its unwinder on first use; that must not happen inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

void CrashHandler::prepare(const QString& folder, const QString& name, const QString& version) {
    const QByteArray prefix =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral("%1 %2 ").arg(name, version)));
    if (size_t(prefix.size()) + 1 > kPathCapacity)
        return;
    // The handler may run on another thread at any time: the length goes last.
    g_prefixLength.store(0);
    std::memcpy(g_prefix, prefix.constData(), size_t(prefix.size()));
    g_prefix[prefix.size()] = 0;
    g_prefixLength.store(size_t(prefix.size()));
}

QString CrashHandler::preparedPrefix() {
    const size_t length = g_prefixLength.load();
    return length ? QFile::decodeName(QByteArray(g_prefix, int(length))) : QString();
}
