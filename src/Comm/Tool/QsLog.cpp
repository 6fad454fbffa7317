#include "QsLog.h"

#include <QDateTime>
#include <QMutex>
#include <QVector>

#include <atomic>
#include <cstring>
#include <type_traits>

namespace QsLogging {

namespace {
const char* const kTimestampFormat = "yyyy-MM-ddThh:mm:ss.zzz";

// Room at the start of each line for "[", the level, the time and "] " as they normally are,
// so the line is built in place once its items are in.
constexpr int kPrefixRoom = 33;
constexpr int kMaxTimestamp = 40;

// The current local time in kTimestampFormat, as UTF-8, written to `out`; returns its size.
// Qt looks the time zone up again on every local conversion (a file system lookup), so the
// text is made once per second and thread and only its milliseconds are filled in per line;
// zone offsets only ever change on a whole second.
int writeTimestamp(char* out) {
    thread_local qint64 cachedSecond = -1;
    thread_local QByteArray cachedText;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != cachedSecond) {
        cachedText = QDateTime::fromMSecsSinceEpoch(second * 1000)
                         .toString(QLatin1String(kTimestampFormat))
                         .toUtf8();
        cachedSecond = second;
    }
    const int size = qMin(cachedText.size(), kMaxTimestamp);
    std::memcpy(out, cachedText.constData(), size_t(size));
    const int millis = int(now % 1000);
    if (size >= 3) {
        out[size - 3] = char('0' + millis / 100);
        out[size - 2] = char('0' + millis / 10 % 10);
        out[size - 1] = char('0' + millis % 10);
    }
    return size;
}

const char* levelText(Level level) {
    switch (level) {
    case TraceLevel:
        return "TRACE";
    case DebugLevel:
        return "DEBUG";
    case InfoLevel:
        return "INFO ";
    case WarnLevel:
        return "WARN ";
    case ErrorLevel:
        return "ERROR";
    case FatalLevel:
        return "FATAL";
    case OffLevel:
        return "";
    }
    return "INFO ";
}

// The logger is made on first use from any thread (plug-ins may log from their workers before
// the program sets the logger up), so its creation is locked. Neither the slot nor the logger is
// ever destroyed: statements written by other libraries' static destructors still find them
// (the slot's members have trivial destructors, so at exit it stays as it was).
/// Where the one logger is kept, with the lock around its creation.
struct InstanceSlot {
    QBasicMutex mutex;
    std::atomic<Logger*> logger{nullptr};
};
static_assert(std::is_trivially_destructible<InstanceSlot>::value,
              "the slot must outlive every static destructor");

InstanceSlot& instanceSlot() {
    static InstanceSlot slot;
    return slot;
}
} // namespace

/// The logger's state: threshold, flags, destinations and the dispatch lock.
class LoggerImpl {
public:
    LoggerImpl() { destList.reserve(2); }

    QMutex logMutex;
    std::atomic<int> level{InfoLevel};
    std::atomic<bool> includeTimeStamp{true};
    std::atomic<bool> includeLogLevel{true};
    QVector<QSharedPointer<Destination>> destList;
};

Logger::Logger() : d(std::make_unique<LoggerImpl>()) {}

Logger::~Logger() = default;

Logger& Logger::instance() {
    InstanceSlot& slot = instanceSlot();
    Logger* logger = slot.logger.load(std::memory_order_acquire);
    if (!logger) {
        QMutexLocker lock(&slot.mutex);
        logger = slot.logger.load(std::memory_order_relaxed);
        if (!logger) {
            logger = new Logger;
            slot.logger.store(logger, std::memory_order_release);
        }
    }
    return *logger;
}

void Logger::destroyInstance() {
    InstanceSlot& slot = instanceSlot();
    QMutexLocker lock(&slot.mutex);
    delete slot.logger.exchange(nullptr);
}

Level Logger::levelFromLogMessage(const QString& text, bool* ok) {
    static const Level order[] = {TraceLevel, DebugLevel, InfoLevel,
                                  WarnLevel,  ErrorLevel, FatalLevel};
    for (Level level : order) {
        if (text.startsWith(QLatin1String(levelText(level)))) {
            if (ok)
                *ok = true;
            return level;
        }
    }
    if (ok)
        *ok = false;
    return OffLevel;
}

void Logger::writeLog(const QString& message, Level level) {
    Logger& logger = instance();
    if (logger.loggingLevel() > level)
        return;
    Helper(level).stream() << message;
}

void Logger::addDestination(QSharedPointer<Destination> destination) {
    d->destList.push_back(destination);
}

void Logger::setLoggingLevel(Level newLevel) {
    d->level = newLevel;
}

Level Logger::loggingLevel() const {
    return static_cast<Level>(d->level.load());
}

void Logger::setIncludeTimestamp(bool e) {
    d->includeTimeStamp = e;
}

bool Logger::includeTimestamp() const {
    return d->includeTimeStamp;
}

void Logger::setIncludeLogLevel(bool l) {
    d->includeLogLevel = l;
}

bool Logger::includeLogLevel() const {
    return d->includeLogLevel;
}

void Logger::write(const QByteArray& utf8Line, Level level) {
    const LogLine line(utf8Line);
    QMutexLocker lock(&d->logMutex);
    for (const auto& dest : qAsConst(d->destList))
        dest->writeEncoded(line, level);
}

Logger::Helper::Helper(Level logLevel) : level(logLevel), items(buffer) {
    buffer.reserve(160);
    buffer.resize(kPrefixRoom);
}

Logger::Helper::Helper(const Helper& other)
    : level(other.level), buffer(other.buffer), items(buffer) {}

Logger::Helper::~Helper() {
    try {
        writeToLog();
    } catch (...) {
        // A destination that throws ends this line's dispatch; never let it escape a destructor.
    }
}

void Logger::Helper::writeToLog() {
    Logger& logger = Logger::instance();
    char prefix[kPrefixRoom + kMaxTimestamp];
    int size = 0;
    prefix[size++] = '[';
    if (logger.includeLogLevel()) {
        const char* text = levelText(level);
        const int length = int(std::strlen(text));
        std::memcpy(prefix + size, text, size_t(length));
        size += length;
        prefix[size++] = ' ';
    }
    if (logger.includeTimestamp()) {
        size += writeTimestamp(prefix + size);
        prefix[size++] = ' ';
    }
    prefix[size++] = ']';
    prefix[size++] = ' ';
    if (size == kPrefixRoom)
        std::memcpy(buffer.data(), prefix, size_t(size));
    else
        buffer.replace(0, kPrefixRoom, prefix, size);
    buffer += '\n';
    logger.write(buffer, level);
}

} // namespace QsLogging
