/*
 * Checks that LogStream renders each streamed item exactly as QDebug does, and that a file
 * destination stores each statement as UTF-8 with one line end. The macro at the top streams the
 * same item list into a QDebug writing to a QString and into a LogStream writing to a QByteArray.
 * It compares the two only after both objects have left their scopes, so anything either writes on
 * destruction is included. The file test resets the Logger singleton and turns off timestamps. It
 * adds a file destination, logs from the main thread and from one other thread, and destroys the
 * logger before reading the file back.
 */
#include "QsLog.h"
#include "QsLogDestFile.h"

#include <QDebug>
#include <QFile>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <climits>
#include <thread>

using namespace QsLogging;

namespace {

// Used only as int(Mode::Plain), so a scoped enum's value, here 3, is compared as a plain number.
enum class Mode { Plain = 3 };

// The items written by the log stream and by QDebug, side by side: a log line holds the UTF-8
// of what QDebug would have written for the same statement.
#define EXPECT_SAME_AS_QDEBUG(...)                                                                 \
    do {                                                                                           \
        QString expected;                                                                          \
        {                                                                                          \
            QDebug debug(&expected);                                                               \
            debug << __VA_ARGS__;                                                                  \
        }                                                                                          \
        QByteArray written;                                                                        \
        {                                                                                          \
            LogStream stream(written);                                                             \
            stream << __VA_ARGS__;                                                                 \
        }                                                                                          \
        EXPECT_EQ(written, expected.toUtf8()) << #__VA_ARGS__;                                     \
    } while (false)

} // namespace

// Each macro call covers one family of items: strings with quotes, controls, surrogates and empty
// text; C strings with a null pointer and broken UTF-8; Latin-1 views; byte arrays with zero
// bytes; chars and bools; integer extremes; floating values; QChar; concatenations; containers,
// variants and JSON; and null pointers.
TEST(LogStream, WritesEveryKindOfItemAsQDebugDoes) {
    const QString chinese = QStringLiteral("设备已连接");
    const QString quoted = QStringLiteral("say \"hi\" \\ there");
    const QString controls = QStringLiteral("line\nnext\ttab\r\x01");
    const QString emoji = QString::fromUtf8("smile \xF0\x9F\x98\x80 end");
    // A non-printing character at the front, so the handling of code points that cannot be shown
    // as is must also agree.
    const QString unprintable = QString(QChar(0x200B)) + QStringLiteral("zero width");
    // 0xD83D is a high surrogate with no low half after it, an unpaired UTF-16 unit.
    const QString lone = QString(QChar(0xD83D)) + QStringLiteral("half pair");
    const QString empty;
    // The explicit length keeps the leading zero byte and the bytes after it; QByteArray(const
    // char*) alone would stop at the first zero.
    const QByteArray binary("\x00\x01\xff text \"q\"", 13);
    const QByteArray ascii("plain bytes");
    const QString part = QStringLiteral("part");
    // Named variables of the char types, so single-byte integers are compared alongside quint8 and
    // qint8.
    unsigned char smallByte = 200;
    signed char signedByte = -5;
    EXPECT_SAME_AS_QDEBUG("device" << 12 << "ms");
    EXPECT_SAME_AS_QDEBUG(chinese << quoted << controls << emoji << unprintable << lone << empty);
    // A null const char*, a UTF-8 sequence cut short and a lone 0xFF byte sit in one statement, so
    // both streams must treat invalid input alike.
    EXPECT_SAME_AS_QDEBUG("utf-8 text: \xE4\xB8\xAD\xE6\x96\x87"
                          << static_cast<const char*>(nullptr) << "cut \xE4\xB8 and \xFF bytes");
    EXPECT_SAME_AS_QDEBUG(QLatin1String("latin")
                          << QLatin1String("caf\xe9") << QLatin1String("a\"b"));
    EXPECT_SAME_AS_QDEBUG(binary << ascii << QByteArray());
    EXPECT_SAME_AS_QDEBUG('@' << 'x' << '\xe9' << true << false);
    EXPECT_SAME_AS_QDEBUG(INT_MIN << INT_MAX << 0 << -1 << short(-7) << ushort(65535)
                                  << 4000000000u);
    EXPECT_SAME_AS_QDEBUG(LLONG_MIN << LLONG_MAX << ULLONG_MAX << long(-42) << 42ul);
    EXPECT_SAME_AS_QDEBUG(smallByte << signedByte << quint8(7) << qint8(-8));
    EXPECT_SAME_AS_QDEBUG(1.5 << 0.1f << 1e300 << -0.0 << 123456789.0);
    EXPECT_SAME_AS_QDEBUG(QChar(0x4e2d) << QChar('"') << char16_t(0x41));
    // Concatenations are streamed directly, without first being stored in a QString variable.
    EXPECT_SAME_AS_QDEBUG((QStringLiteral("a") + part + QLatin1String("b")) << ("x" + part));
    EXPECT_SAME_AS_QDEBUG(QStringList{QStringLiteral("a"), QStringLiteral("中")}
                          << QVariant(5) << QJsonObject{{QStringLiteral("k"), 1}});
    // void* null and std::nullptr_t are separate overloads, so both are checked.
    EXPECT_SAME_AS_QDEBUG(int(Mode::Plain) << static_cast<void*>(nullptr) << nullptr);
}

// The expected bytes are QDebug's output for the same items. In front of them come the level tag,
// the source path relative to the source root and the line number. Each line ends with a single
// \n, and the second line is logged from another thread.
TEST(LogStream, FileBytesAreTheUtf8OfTheLineWithOneLineEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // A fresh logger, so destinations and flags left by earlier tests add no lines and no
    // timestamp.
    Logger::destroyInstance();
    Logger::instance().setIncludeTimestamp(false);
    Logger::instance().addDestination(DestinationFactory::MakeFileDestination(path));
    const QString text = QStringLiteral("设备 \"引号\"\n€");
    // __LINE__ + 1 is the line of the QLOG_WARN below, and the thread's statement is expected at
    // line + 1, so these lines must stay adjacent; if the warning is on 84, the error must be on
    // 85.
    const int line = __LINE__ + 1;
    QLOG_WARN() << "名称:" << text << 7;
    std::thread other([] { QLOG_ERROR() << QStringLiteral("从线程"); });
    other.join();
    // Destroyed before the file is opened, so no more writes arrive while the contents are
    // compared.
    Logger::destroyInstance();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString expected;
    {
        QDebug debug(&expected);
        debug << "名称:" << text << 7;
    }
    const QByteArray bytes = file.readAll();
    // "[WARN  ]" holds the level text padded to five characters, then a blank, then the bracket,
    // since no timestamp sits between them.
    EXPECT_EQ(bytes, (QStringLiteral("[WARN  ] tests/Comm/Tool/LogStreamTest.cpp @ %1 ").arg(line) +
                      expected + QStringLiteral("\n[ERROR ] tests/Comm/Tool/LogStreamTest.cpp @ ") +
                      QString::number(line + 1) + QStringLiteral(" \"从线程\" \n"))
                         .toUtf8());
}
