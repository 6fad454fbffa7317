// Every call by name in the program's sources reaches a member of its receiver. The compiler
// cannot see such a name: a misspelt one, or one whose member went, only makes Qt warn at run
// time. This check reads each `QMetaObject::invokeMethod(…, "name", …)` with the types of its
// Q_ARG arguments, each `SLOT(…)` and `SIGNAL(…)` and each name handed to a helper that calls by
// name, finds its receiver class in the table below and looks the signature up in that class's
// meta-object. A use the table does not cover fails, and so does a row no use needs any more.

#include "support/TestSupport.h"

#include "QsLogDestFunctor.h"
#include "device/IDeviceListener.h"
#include "form/IMainWindow.h"
#include "form/WebMainWindow.h"
#include "form/dialog/TranslationDialog.h"
#include "form/dialog/TypingTransDialog.h"
#include "form/floating/MeetingHelper.h"
#include "form/floating/RecordVolumeDialog.h"
#include "form/floating/TypingTextWidget.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "logic/businessLogic/workflow/device/WinCoreAudioInput.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "qui/LanguageWorker.h"
#include "systems/LinuxSystemEvents.h"
#include "systems/MouseEventHelper.h"
#include "util/iconhelper.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace {

/// What a name is used as: invoked (any member), or connected as a slot or a signal. A row of
/// kind Absent is an invoked name that its receiver must not declare: a call the program makes
/// only when some window offers the member.
enum class Kind { Invoked, Slot, Signal, Absent };

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Invoked:
        return "invoked";
    case Kind::Slot:
        return "SLOT";
    case Kind::Signal:
        return "SIGNAL";
    case Kind::Absent:
        return "invoked (absent)";
    }
    return "?";
}

/// One use of a name in the sources.
struct Use {
    QString file; // relative to src/
    int line = 0;
    Kind kind = Kind::Invoked;
    QByteArray signature; // normalised
};

/// The receiver class of the uses of one signature in one file.
struct Row {
    const char* file;
    const char* signature;
    Kind kind;
    const QMetaObject* receiver; // null: a class of a plug-in, which this test does not link
};

// The receivers, file by file. A new call by name gets its row here; a row whose use went goes.
const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
#include "ByNameCallsTable.inc"
    };
    return rows;
}

/// Passes over string and character literals: true when `text[i]` opens, lies in or closes
/// one (`i` then steps over an escaped character), with `quote` the literal's open quote.
bool inLiteral(const QString& text, int& i, QChar& quote) {
    const QChar c = text.at(i);
    if (!quote.isNull()) {
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == quote)
            quote = QChar();
        return true;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        quote = c;
        return true;
    }
    return false;
}

/// The text from an opening parenthesis at `open` to its closing one, without both; strings
/// and character literals are passed over.
QString balanced(const QString& text, int open, int* end) {
    int depth = 0;
    QChar quote;
    for (int i = open; i < text.size(); ++i) {
        if (inLiteral(text, i, quote))
            continue;
        const QChar c = text.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            if (end)
                *end = i;
            return text.mid(open + 1, i - open - 1);
        }
    }
    if (end)
        *end = text.size();
    return QString();
}

/// The arguments of a call at the top level, trimmed.
QStringList arguments(const QString& inner) {
    QStringList out;
    int depth = 0;
    QChar quote;
    int start = 0;
    for (int i = 0; i < inner.size(); ++i) {
        if (inLiteral(inner, i, quote))
            continue;
        const QChar c = inner.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            out << inner.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    out << inner.mid(start).trimmed();
    return out;
}

/// Comments go (lines and blocks), their line breaks stay so line numbers still hold.
QString withoutComments(const QString& text) {
    QString out;
    out.reserve(text.size());
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (!quote.isNull()) {
            out += c;
            if (c == QLatin1Char('\\') && !next.isNull()) {
                out += next;
                ++i;
            } else if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            while (i < text.size() && text.at(i) != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < text.size() &&
                   !(text.at(i) == QLatin1Char('*') && text.at(i + 1) == QLatin1Char('/'))) {
                if (text.at(i) == QLatin1Char('\n'))
                    out += QLatin1Char('\n');
                ++i;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        out += c;
    }
    return out;
}

/// The string literals a name argument gives: one, or the two of a choice `c ? "a" : "b"`.
QStringList literalNames(const QString& argument) {
    static const QRegularExpression literal(QStringLiteral("^\"(\\w+)\"$"));
    static const QRegularExpression choice(QStringLiteral("\\?\\s*\"(\\w+)\"\\s*:\\s*\"(\\w+)\"$"));
    const QRegularExpressionMatch one = literal.match(argument);
    if (one.hasMatch())
        return {one.captured(1)};
    const QRegularExpressionMatch two = choice.match(argument);
    if (two.hasMatch())
        return {two.captured(1), two.captured(2)};
    return {};
}

QByteArray normalised(const QString& signature) {
    return QMetaObject::normalizedSignature(signature.toLatin1().constData());
}

/// Helpers of the program that call the main window by a name they are given: the signature
/// their call makes of the name and the arguments after it.
QString helperSignature(const QString& helper, const QString& name, int extraArguments) {
    if (helper == QLatin1String("invokeOnMainWindow"))
        return name + QStringLiteral("()");
    // pushToMainWindow: every argument is passed as an int.
    QStringList ints;
    for (int i = 0; i < extraArguments; ++i)
        ints << QStringLiteral("int");
    return name + QLatin1Char('(') + ints.join(QLatin1Char(',')) + QLatin1Char(')');
}

/// Every use of a name by string in the sources under `srcRoot`.
std::vector<Use> scan(const QString& srcRoot) {
    std::vector<Use> uses;
    static const QRegularExpression call(
        QStringLiteral("\\b(invokeMethod|SLOT|SIGNAL|invokeOnMainWindow|pushToMainWindow)\\s*\\("));
    QDirIterator it(srcRoot, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = withoutComments(QString::fromUtf8(file.readAll()));
        const QString rel = QDir(srcRoot).relativeFilePath(path);
        QRegularExpressionMatchIterator found = call.globalMatch(text);
        while (found.hasNext()) {
            const QRegularExpressionMatch m = found.next();
            const QString what = m.captured(1);
            const int open = m.capturedEnd() - 1;
            const QString inner = balanced(text, open, nullptr);
            const int line = text.leftRef(m.capturedStart()).count(QLatin1Char('\n')) + 1;
            if (what == QLatin1String("SLOT") || what == QLatin1String("SIGNAL")) {
                // The macros' own definitions and a member given as a variable name nothing.
                if (!inner.contains(QLatin1Char('(')))
                    continue;
                uses.push_back({rel, line,
                                what == QLatin1String("SLOT") ? Kind::Slot : Kind::Signal,
                                normalised(inner)});
                continue;
            }
            const QStringList args = arguments(inner);
            if (what == QLatin1String("invokeMethod")) {
                if (args.size() < 2)
                    continue;
                QStringList types;
                for (const QString& arg : args.mid(2)) {
                    if (!arg.startsWith(QLatin1String("Q_ARG")))
                        continue;
                    const QStringList parts = arguments(balanced(arg, arg.indexOf('('), nullptr));
                    types << parts.value(0);
                }
                for (const QString& name : literalNames(args.at(1)))
                    uses.push_back({rel, line, Kind::Invoked,
                                    normalised(name + QLatin1Char('(') +
                                               types.join(QLatin1Char(',')) + QLatin1Char(')'))});
                continue;
            }
            // A helper that calls by name: its first argument is the name.
            for (const QString& name : literalNames(args.value(0)))
                uses.push_back({rel, line, Kind::Invoked,
                                normalised(helperSignature(what, name, int(args.size()) - 1))});
        }
    }
    return uses;
}

/// Whether the row's receiver holds the use as the row says: a member of that kind, or for an
/// absent row none of that signature.
bool holds(const Row& row, const QByteArray& signature) {
    if (!row.receiver)
        return true;
    const int index = row.receiver->indexOfMethod(signature.constData());
    if (row.kind == Kind::Absent)
        return index < 0;
    if (index < 0)
        return false;
    const QMetaMethod method = row.receiver->method(index);
    switch (row.kind) {
    case Kind::Invoked:
    case Kind::Absent:
        return true;
    case Kind::Slot:
        return method.methodType() == QMetaMethod::Slot;
    case Kind::Signal:
        return method.methodType() == QMetaMethod::Signal;
    }
    return false;
}

/// What is wrong with the uses under `srcRoot`, one line each; empty when every use reaches a
/// member of its receiver and every row has its use.
QStringList problems(const QString& srcRoot) {
    QStringList out;
    const std::vector<Use> uses = scan(srcRoot);
    std::vector<bool> used(table().size(), false);
    for (const Use& use : uses) {
        bool covered = false;
        for (size_t r = 0; r < table().size(); ++r) {
            const Row& row = table()[r];
            const Kind kind = row.kind == Kind::Absent ? Kind::Invoked : row.kind;
            if (use.file != QLatin1String(row.file) || use.kind != kind ||
                use.signature != normalised(QLatin1String(row.signature)))
                continue;
            covered = true;
            used[r] = true;
            if (!holds(row, use.signature))
                out << QStringLiteral("%1:%2: %3 %4 %5 %6")
                           .arg(use.file)
                           .arg(use.line)
                           .arg(QLatin1String(kindName(use.kind)),
                                QString::fromLatin1(use.signature),
                                row.kind == Kind::Absent ? QStringLiteral("is now a member of")
                                                         : QStringLiteral("is no such member of"),
                                QLatin1String(row.receiver->className()));
        }
        if (!covered)
            out << QStringLiteral("%1:%2: %3 %4 has no receiver row in ByNameCallsTable.inc")
                       .arg(use.file)
                       .arg(use.line)
                       .arg(QLatin1String(kindName(use.kind)), QString::fromLatin1(use.signature));
    }
    for (size_t r = 0; r < table().size(); ++r) {
        if (!used[r])
            out << QStringLiteral("row %1 %2 %3: no such use any more")
                       .arg(QLatin1String(table()[r].file),
                            QLatin1String(kindName(table()[r].kind)),
                            QLatin1String(table()[r].signature));
    }
    return out;
}

QString sourceRoot() {
    return qEnvironmentVariable("PELORIN_SOURCE_DIR") + QStringLiteral("/src");
}

TEST(ByNameCalls, EveryNameInTheSourcesIsAMemberOfItsReceiver) {
    ASSERT_TRUE(QDir(sourceRoot()).exists()) << sourceRoot().toStdString();
    ASSERT_GT(scan(sourceRoot()).size(), size_t(40)) << "the scan finds the program's uses";
    const QStringList found = problems(sourceRoot());
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

/// Copies the sources into a scratch folder, changing one text in one file.
bool copyWithChange(const QString& to, const QString& file, const QString& from,
                    const QString& into) {
    QDirIterator it(sourceRoot(), QDir::Files, QDirIterator::Subdirectories);
    bool changed = false;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(sourceRoot()).relativeFilePath(path);
        if (!rel.endsWith(QLatin1String(".cpp")) && !rel.endsWith(QLatin1String(".h")))
            continue;
        const QString target = to + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = in.readAll();
        if (rel == file) {
            const QByteArray before = bytes;
            bytes.replace(from.toUtf8(), into.toUtf8());
            changed = bytes != before;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return false;
    }
    return changed;
}

TEST(ByNameCalls, AMisspeltNameOrArgumentTypeInAScratchCopyFailsTheCheck) {
    const struct {
        const char* file;
        const char* from;
        const char* into;
        const char* reported;
    } cases[] = {
        {"App/device/mouse/common/MouseDeviceStatus.cpp", "\"setCurrentDpi\"", "\"setCurrentDip\"",
         "App/device/mouse/common/MouseDeviceStatus.cpp:"},
        {"App/logic/businessLogic/monitor/HidMonitor.cpp", "SLOT(removeDevice(DeviceContext*))",
         "SLOT(removeDevice(DeviceContext))", "App/logic/businessLogic/monitor/HidMonitor.cpp:"},
        {"App/logic/businessLogic/cefProxy/Handle_Operation.cpp", "\"refreshPage\"",
         "\"refreshPages\"", "App/logic/businessLogic/cefProxy/Handle_Operation.cpp:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(copyWithChange(scratch.path(), QLatin1String(c.file), QLatin1String(c.from),
                                   QLatin1String(c.into)));
        const QStringList found = problems(scratch.path());
        EXPECT_FALSE(found.filter(QLatin1String(c.reported)).isEmpty())
            << found.join(QLatin1Char('\n')).toStdString();
        // The unchanged use's row is left without its use.
        EXPECT_FALSE(found.filter(QStringLiteral("no such use any more")).isEmpty());
    }
}

} // namespace
