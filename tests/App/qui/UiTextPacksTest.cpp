// The shipped UI language packs against the texts the program's sources look up. The sources are
// read here with a scanner of this test's own (not the pack generator's), which joins adjacent
// string literals as the compiler does, so a pack value cut at a line break shows as a mismatch.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

/// What the sources give one key: every default text the code passes with it, and where.
struct Lookup {
    // Every distinct default text passed with the key. A set, so the same text from several calls
    // counts once, and a key given two texts holds both.
    std::set<QString> defaults;
    // One "path:line" per occurrence, duplicates kept; add appends one with each default, so a
    // stored key always has at least one place.
    QStringList places;
};
using Lookups = std::map<QString, Lookup>;

/// Comments become blanks; string and character literals stay as they are.
QString stripComments(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size();) {
        const QChar c = s[i];
        // A line comment is dropped but its newline kept, so line counts in placeOf stay in step;
        // a block comment becomes one blank, which lets the literals on either side of it join as
        // adjacent literals.
        if (s.midRef(i, 2) == QLatin1String("//")) {
            while (i < s.size() && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (s.midRef(i, 2) == QLatin1String("/*")) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            out += QLatin1Char(' ');
            i = end < 0 ? s.size() : end + 2;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < s.size() && s[j] != c)
                j += s[j] == QLatin1Char('\\') ? 2 : 1;
            out += s.midRef(i, j + 1 - i);
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

/// The text of one literal's body with its escapes resolved, as UTF-8 bytes.
QByteArray unescape(const QString& body) {
    // Works on UTF-8 bytes so that \x escapes can add single bytes, leaving the caller to decode
    // the whole joined run at once.
    const QByteArray in = body.toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        // A backslash as the last byte has nothing to escape and is kept as it is.
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char e = in[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        case 'x': {
            // Takes every hex digit that follows, so "\x41" gives 'A'; i is left on the last digit
            // for the loop's ++i.
            int end = i + 1;
            while (end < in.size() && isxdigit(static_cast<unsigned char>(in[end])))
                ++end;
            out += static_cast<char>(in.mid(i + 1, end - i - 1).toInt(nullptr, 16));
            i = end - 1;
            break;
        }
        default:
            out += e;
            break;
        }
    }
    return out;
}

// Peels QStringLiteral, QLatin1String, QString::fromUtf8, QString::fromLatin1 and tr calls that
// span the whole argument, again and again, so QString::fromUtf8(QLatin1String(key)) comes down to
// key; the greedy capture runs to the last ")".
QString trimmedArg(QString arg) {
    static const QRegularExpression wrapper(
        QStringLiteral(
            R"(^\s*(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1|tr)\s*\((.*)\)\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    for (;;) {
        const auto m = wrapper.match(arg);
        if (!m.hasMatch())
            return arg.trimmed();
        arg = m.captured(1);
    }
}

/// The text of an argument made of one or more adjacent literals (in a wrapper or not); none
/// for anything else.
std::optional<QString> literalText(const QString& arg) {
    // Matches one ordinary literal, with an optional u8, u, U or L prefix, at the start of the
    // rest; a raw string, a macro or a variable matches nothing and makes the whole argument none.
    static const QRegularExpression literal(
        QStringLiteral(R"(^\s*(?:u8|u|U|L)?"((?:[^"\\]|\\.)*)\")"));
    QString rest = trimmedArg(arg);
    QByteArray bytes;
    bool any = false;
    // Consumes adjacent literals one at a time, so QStringLiteral("first, " "second") gives
    // "first, second"; whitespace and comment blanks between them are taken by the pattern's
    // leading \s*.
    while (!rest.trimmed().isEmpty()) {
        const auto m = literal.match(rest);
        if (!m.hasMatch())
            return std::nullopt;
        bytes += unescape(m.captured(1));
        rest = rest.mid(m.capturedEnd());
        any = true;
    }
    // An empty or all-blank argument yields none rather than an empty text.
    if (!any)
        return std::nullopt;
    // Decoding only after joining keeps a UTF-8 character whole even when its bytes come from
    // escapes in separate literals.
    return QString::fromUtf8(bytes);
}

/// The arguments of the call whose "(" is at open, split at top-level commas; the index after
/// the closing ")" goes to end.
QStringList callArguments(const QString& s, int open, int* end = nullptr) {
    // A call with no arguments gives one empty argument. A call whose brackets never close gives
    // an empty list and leaves *end untouched.
    QStringList args;
    QString current;
    int depth = 0;
    for (int i = open + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        // Literals go into the argument whole, so a comma or bracket inside a string neither
        // splits the list nor changes the depth.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < s.size() && s[j] != c)
                j += s[j] == QLatin1Char('\\') ? 2 : 1;
            current += s.midRef(i, j + 1 - i);
            i = j;
            continue;
        }
        // All three bracket kinds share one depth, so commas inside nested calls, subscripts or
        // braced lists stay in their argument.
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            // A closer of any kind at depth zero ends the list, which is why the same routine also
            // finds the end of a brace-delimited body or row.
            if (depth == 0) {
                args << current;
                if (end)
                    *end = i + 1;
                return args;
            }
            --depth;
        }
        if (c == QLatin1Char(',') && depth == 0) {
            // Arguments keep their surrounding whitespace; callers trim them through trimmedArg or
            // literalText.
            args << current;
            current.clear();
            continue;
        }
        current += c;
    }
    return {};
}

/// The last member name of an argument such as `row.key`, `entries[i].text` or `p->first`.
QString fieldName(const QString& arg) {
    // The member must end the argument once any wrappers are peeled:
    // QString::fromLatin1(failure.key) gives key, while a plain parameter such as key gives an
    // empty name.
    static const QRegularExpression field(QStringLiteral(R"((?:\.|->)\s*(\w+)$)"));
    const auto m = field.match(trimmedArg(arg));
    return m.hasMatch() ? m.captured(1) : QString();
}

bool keyLike(const QString& text) {
    // A letter, then letters, digits or underscores, with at most one trailing blank, which add
    // trims. "ljy" and "yy " pass and "Failed to connect!" does not, which tells a row's key from
    // its English text.
    static const QRegularExpression key(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_]* ?$)"));
    return key.match(text).hasMatch();
}

/// A function that passes two of its own parameters on as key and default text.
struct Wrapper {
    // The position of the key among a call's arguments, with textIndex for the text. The same pair
    // also serves as the shape of a table row, giving the item positions of its key and text.
    int keyIndex;
    int textIndex;
};

struct Source {
    // Relative to the scanned root; scanRows pairs a header with sources by a prefix of this path,
    // so they must share a directory.
    QString path;
    // Already passed through stripComments, so commented-out lookups are never seen.
    QString text;
};

class Scanner {
public:
    explicit Scanner(std::vector<Source> sources) : m_sources(std::move(sources)) {}

    // The steps depend on their order: wrappers must be known before field tables and calls are
    // matched through lookupsOf, and field tables before rows are read. m_lookups is never
    // cleared, so a second call would add every place again.
    Lookups scan() {
        findWrappers();
        findFieldTables();
        for (const Source& source : m_sources)
            scanCalls(source);
        for (const Source& source : m_sources)
            scanRows(source);
        return m_lookups;
    }

private:
    using Wrappers = QHash<QString, Wrapper>;

    // The lookups of one file: getUIString itself, its own wrappers and the members that
    // wrap it anywhere.
    Wrappers lookupsOf(const Source& source) const {
        // A class's member wrappers count wherever the class name appears in the text as a plain
        // substring. getUIString is inserted after them and the file's own unqualified wrappers
        // last, so a later insert of the same name replaces an earlier one.
        Wrappers all;
        for (auto it = m_globalWrappers.cbegin(); it != m_globalWrappers.cend(); ++it) {
            if (source.text.contains(it.value().first))
                all.insert(it.key(), it.value().second);
        }
        all.insert(QStringLiteral("getUIString"), {0, 1});
        for (auto it = m_localWrappers.value(source.path).cbegin();
             it != m_localWrappers.value(source.path).cend(); ++it)
            all.insert(it.key(), it.value());
        return all;
    }

    template <typename F> void forEachCall(const QString& text, const Wrappers& names, F f) {
        // Any identifier before "(" is a candidate, whatever qualifies it, so
        // LangHelper::getUIString and f->prepare both match on their last name. Matching resumes
        // after each "(", so calls nested in arguments are visited too. A wrapper's own definition
        // also matches, but its parameters are not literals or member accesses and add nothing.
        static const QRegularExpression call(QStringLiteral(R"((\w+)\s*\()"));
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const auto found = names.constFind(m.captured(1));
            if (found == names.cend())
                continue;
            int end = 0;
            // capturedEnd() - 1 is the "(" itself; a call with too few arguments for the wrapper's
            // indexes, or one left unclosed, is passed over.
            const QStringList args = callArguments(text, m.capturedEnd() - 1, &end);
            if (args.size() > std::max(found->keyIndex, found->textIndex))
                f(m.capturedStart(), end, args.at(found->keyIndex), args.at(found->textIndex));
        }
    }

    // Definitions whose body looks a text up by two of their parameters, repeated until no new
    // wrapper of a wrapper turns up.
    void findWrappers() {
        // Group 1 is an optional single Class:: qualifier, group 2 the name and group 3 a
        // parameter list without nested parentheses; the optional "=" and [captures] also take
        // lambdas such as auto fail = [&](const Failure& failure) {.
        static const QRegularExpression definition(QStringLiteral(
            R"(((?:\w+::)?)(\w+)\s*=?\s*(?:\[[^\]]*\])?\s*\(([^()]*)\)\s*(?:const\s*)?(?:->\s*\w+\s*)?\{)"));
        // Repeats while a pass adds a wrapper. names is fixed for each file at the start of a
        // pass, so a wrapper of a wrapper found in the same pass waits for the next one.
        for (bool grown = true; grown;) {
            grown = false;
            for (const Source& source : m_sources) {
                const Wrappers names = lookupsOf(source);
                for (auto it = definition.globalMatch(source.text); it.hasNext();) {
                    const auto m = it.next();
                    const QString name = m.captured(2);
                    // Known lookups are skipped, so a wrapper's definition is not taken again. if,
                    // for and while are skipped because their conditions look like parameter
                    // lists, as in if (a, b) {.
                    if (names.contains(name) || name == QLatin1String("if") ||
                        name == QLatin1String("for") || name == QLatin1String("while"))
                        continue;
                    QStringList params;
                    // Each parameter's name is its last word, so const char* titleKey gives
                    // titleKey; an empty list yields one empty name, which is removed below.
                    for (const QString& param : m.captured(3).split(QLatin1Char(','))) {
                        static const QRegularExpression last(QStringLiteral(R"((\w+)\s*$)"));
                        params << last.match(param).captured(1);
                    }
                    params.removeAll(QString());
                    // At least two parameters are needed to pass on both a key and a text.
                    if (params.size() < 2)
                        continue;
                    int end = 0;
                    // The "{" that ends the match opens the body; callArguments runs to its
                    // matching "}", and only end is kept.
                    callArguments(source.text, m.capturedEnd() - 1, &end);
                    const QString body = source.text.mid(m.capturedEnd(), end - m.capturedEnd());
                    std::optional<Wrapper> found;
                    forEachCall(body, names,
                                [&](int, int, const QString& key, const QString& text) {
                                    // In void F::prepare(QDialog* d, const char* titleKey, const
                                    // char* titleText) { d->setWindowTitle(ui(titleKey,
                                    // titleText)); } the parameters are d, titleKey and titleText,
                                    // so k is 1 and t is 2. The first call whose two arguments are
                                    // distinct parameters decides.
                                    const int k = params.indexOf(trimmedArg(key));
                                    const int t = params.indexOf(trimmedArg(text));
                                    // A key that is its own default names a text of the backend's.
                                    if (k >= 0 && t >= 0 && k != t && !found)
                                        found = Wrapper{k, t};
                                });
                    if (!found)
                        continue;
                    // An unqualified definition counts only in its own file. A qualified one is
                    // keyed by its bare name together with the class ("F" from "F::") and counts
                    // wherever that class is named; another class's member of the same name
                    // replaces it.
                    if (m.captured(1).isEmpty())
                        m_localWrappers[source.path].insert(name, *found);
                    else
                        m_globalWrappers.insert(name, {m.captured(1).chopped(2), *found});
                    grown = true;
                }
            }
        }
    }

    // Lookups whose key and text are members of a table row, and the structs that declare
    // those members: the rows of such a struct are lookups too.
    void findFieldTables() {
        // Each pair holds the member names a lookup takes its key and text from, e.g. (key,
        // fallback) from getUIString(QString::fromLatin1(failure.key),
        // QString::fromUtf8(failure.fallback)).
        std::set<std::pair<QString, QString>> pairs;
        for (const Source& source : m_sources)
            forEachCall(source.text, lookupsOf(source),
                        [&](int, int, const QString& key, const QString& text) {
                            const QString k = fieldName(key);
                            const QString t = fieldName(text);
                            if (!k.isEmpty() && !t.isEmpty()) {
                                pairs.insert({k, t});
                                // A key read from .first points to rows of pairs, which have no
                                // struct declaration to find, so the file is marked for scanRows
                                // to read its two-item rows instead.
                                if (k == QLatin1String("first"))
                                    m_pairFiles << source.path;
                            }
                        });
        // Only structs whose body holds no braces match, so one with a nested type or a brace
        // initialiser is not seen.
        static const QRegularExpression structure(
            QStringLiteral(R"(\bstruct\s+(\w+)\s*\{([^{}]*)\})"));
        for (const Source& source : m_sources) {
            for (auto it = structure.globalMatch(source.text); it.hasNext();) {
                const auto m = it.next();
                QStringList fields;
                // Members are split at ";" and cut before any "=", and any member containing "("
                // is skipped. Each member's last word is its name, so its index is its place in an
                // aggregate row: Failure gives english, key, fallback, and the pair (key,
                // fallback) gives the shape {1, 2}.
                for (QString member : m.captured(2).split(QLatin1Char(';'))) {
                    member = member.section(QLatin1Char('='), 0, 0).trimmed();
                    static const QRegularExpression last(QStringLiteral(R"((\w+)\s*$)"));
                    if (!member.isEmpty() && !member.contains(QLatin1Char('(')))
                        fields << last.match(member).captured(1);
                }
                // Every stored pair whose two names are both members adds a shape, so one struct
                // can give several.
                for (const auto& [k, t] : pairs) {
                    if (fields.contains(k) && fields.contains(t))
                        m_tables.insert(
                            source.path,
                            {m.captured(1), {int(fields.indexOf(k)), int(fields.indexOf(t))}});
                }
            }
        }
    }

    void add(const QString& key, const QString& text, const QString& place) {
        // The key is trimmed, so "yy " is stored as yy, but the text is kept as written.
        Lookup& lookup = m_lookups[key.trimmed()];
        lookup.defaults.insert(text);
        lookup.places << place;
    }

    void scanCalls(const Source& source) {
        // Only calls whose key and text both reduce to literals are recorded; a call with a
        // variable key is skipped here, and table rows reach add through scanRows instead. The
        // place is where the callee's name starts.
        forEachCall(source.text, lookupsOf(source),
                    [&](int start, int, const QString& key, const QString& text) {
                        const auto k = literalText(key);
                        const auto t = literalText(text);
                        if (k && t)
                            add(*k, *t, placeOf(source, start));
                    });
    }

    // Rows of brace-initialised tables: a file that names a text-table struct holds its rows;
    // a file that looks texts up from pairs holds rows of two.
    void scanRows(const Source& source) {
        std::vector<Wrapper> shapes;
        // Struct names such as "Entry" or "Row" recur: rows count in the declaring file, or for
        // a header in the sources named after it ("WebMainWindow.h", "WebMainWindowMenus.cpp").
        const QString stem = source.path.section(QLatin1Char('.'), 0, 0);
        // stem keeps the path up to its first dot, directory included, so a header pairs only with
        // sources whose path starts with the header's path minus ".h".
        for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
            const bool declaredHere = it.key() == source.path;
            const bool ownHeader =
                it.key().endsWith(QLatin1String(".h")) && stem.startsWith(it.key().chopped(2));
            // Struct names are word characters only, so they go into the pattern unescaped; the
            // whole-word match keeps Row from matching inside RowCount.
            const QRegularExpression named(QStringLiteral(R"(\b%1\b)").arg(it.value().first));
            // A struct declared in a header counts in a related source only if that source names
            // it.
            if (declaredHere || (ownHeader && named.match(source.text).hasMatch()))
                shapes.push_back(it.value().second);
        }
        // Rows in pair files are read as key, then text.
        if (m_pairFiles.contains(source.path))
            shapes.push_back({0, 1});
        if (shapes.empty())
            return;
        // Only innermost brace groups are rows: in {{"c", "复制"}} the outer group contains braces
        // and is passed over, while the inner one matches. Function bodies without nested braces
        // are tried as well, and they count only if they hold literals at a shape's positions.
        static const QRegularExpression row(QStringLiteral(R"(\{([^{}]*)\})"));
        for (auto it = row.globalMatch(source.text); it.hasNext();) {
            const auto m = it.next();
            // The braces are put back so callArguments can start at "{" and stop at the closing
            // "}".
            const QStringList items =
                callArguments(QLatin1Char('{') + m.captured(1) + QLatin1Char('}'), 0);
            // The first shape that yields a literal, key-like key and a literal text takes the
            // row, so a row is added once even when several shapes fit. For fail({"Failed to
            // connect!", "ljy", "连接" "失败"}) the shape {1, 2} gives ljy with 连接失败.
            for (const Wrapper& shape : shapes) {
                if (items.size() <= std::max(shape.keyIndex, shape.textIndex))
                    continue;
                const auto k = literalText(items.at(shape.keyIndex));
                const auto t = literalText(items.at(shape.textIndex));
                if (k && t && keyLike(*k)) {
                    add(*k, *t, placeOf(source, m.capturedStart()));
                    break;
                }
            }
        }
    }

    static QString placeOf(const Source& source, int offset) {
        // The line number is one plus the number of newlines before the offset in the stripped
        // text.
        return QStringLiteral("%1:%2")
            .arg(source.path)
            .arg(source.text.leftRef(offset).count(QLatin1Char('\n')) + 1);
    }

    std::vector<Source> m_sources;
    /// Members that wrap a lookup, with their class: they count where the class is named.
    QHash<QString, std::pair<QString, Wrapper>> m_globalWrappers;
    // File path to the unqualified wrappers defined there, which count only in that file.
    QHash<QString, Wrappers> m_localWrappers;
    /// Declaring file to the text-table struct declared there and where its key and text are.
    QMultiHash<QString, std::pair<QString, Wrapper>> m_tables;
    // Files where a lookup takes its key from a .first member; their two-item rows are read as key
    // and text.
    QSet<QString> m_pairFiles;
    // Each key with everything found for it across all files, ordered by key.
    Lookups m_lookups;
};

// The language catalogue's display names (hundreds of languages) come with the backend's packs;
// the shipped packs carry the program's own texts.
bool catalogueTable(const QString& path) {
    return path.endsWith(QLatin1String("config/language/LanguageTable.cpp"));
}

Lookups scanTree() {
    std::vector<Source> sources;
    // PELORIN_SOURCE_DIR must be defined for the build as a string literal, which joins with
    // "/src".
    const QString root = QStringLiteral(PELORIN_SOURCE_DIR "/src");
    // Takes every .cpp and .h file below src, recursively; a file that cannot be opened is skipped
    // rather than failing the test.
    for (QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (catalogueTable(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Paths are stored relative to src, the form scanRows compares. Each text is decoded as
        // UTF-8 and stripped of comments before any scanning.
        sources.push_back(
            {QDir(root).relativeFilePath(path), stripComments(QString::fromUtf8(file.readAll()))});
    }
    return Scanner(std::move(sources)).scan();
}

Lookups scanSnippet(const QString& text) {
    // A single source named snippet.cpp, so wrappers, tables and rows all resolve within it.
    return Scanner({{QStringLiteral("snippet.cpp"), stripComments(text)}}).scan();
}

// Reads pages/language/<code>.json. A file that does not open records a failure; in that case, and
// for unparsable JSON, the result is an empty object and the caller goes on.
QJsonObject pack(const char* code) {
    QFile file(
        QStringLiteral(PELORIN_SOURCE_DIR "/pages/language/%1.json").arg(QLatin1String(code)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct SnippetCase {
    // name also becomes the test's name through the generator below; text is the only default the
    // scanner may record for key.
    const char* name;
    const char* source;
    const char* key;
    const char* text;
};

class UiTextScanner : public testing::TestWithParam<SnippetCase> {};

TEST_P(UiTextScanner, findsTheKeyAndTheTextAsTheCompilerJoinsIt) {
    const SnippetCase& c = GetParam();
    const Lookups lookups = scanSnippet(QString::fromUtf8(c.source));
    const auto it = lookups.find(QString::fromUtf8(c.key));
    ASSERT_NE(it, lookups.end()) << c.name;
    // The defaults must be exactly the one joined text, so a literal split at a line break, or a
    // partial second value, fails.
    EXPECT_EQ(it->second.defaults, std::set<QString>{QString::fromUtf8(c.text)}) << c.name;
}

// Each case exercises one way code passes texts. "adjacent literals" has a comma inside a literal
// that must not split arguments, "wrapper of a wrapper" is found only on findWrappers' second
// pass, and "rows of a struct" relies on the shape {1, 2} from findFieldTables.
INSTANTIATE_TEST_SUITE_P(
    Snippets, UiTextScanner,
    testing::Values(
        SnippetCase{"direct",
                    R"(x = LangHelper::getUIString(QStringLiteral("k"), QStringLiteral("文本"));)",
                    "k", "文本"},
        SnippetCase{"adjacent literals",
                    "f(LangHelper::getUIString(QStringLiteral(\"k\"),\n QStringLiteral(\"first, "
                    "\"\n  \"second\")));",
                    "k", "first, second"},
        SnippetCase{"escapes and a comment between",
                    R"(getUIString(QStringLiteral("k"), QStringLiteral("a\"b" /* c */ "\n"));)",
                    "k", "a\"b\n"},
        SnippetCase{
            "wrapper of char pointers",
            "QString uiText(const char* key, const char* text) {\n"
            "    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text));\n}\n"
            "void g() { setText(uiText(\"w\", \"包\" \"装\")); }",
            "w", "包装"},
        SnippetCase{"wrapper of a wrapper with more parameters",
                    "QString ui(const char* key, const char* text) { return "
                    "LangHelper::getUIString(QString::fromUtf8(key), QString::fromUtf8(text)); }\n"
                    "void F::prepare(QDialog* d, const char* titleKey, const char* titleText) { "
                    "d->setWindowTitle(ui(titleKey, titleText)); }\n"
                    "void h(F* f) { f->prepare(this, \"t\", \"标题\"); }",
                    "t", "标题"},
        SnippetCase{
            "rows of a struct with the key in the middle",
            "struct Failure { const char* english; const char* key; const char* fallback; };\n"
            "void s() { auto fail = [&](const Failure& failure) { "
            "getUIString(QString::fromLatin1(failure.key), QString::fromUtf8(failure.fallback)); "
            "};\n"
            "fail({\"Failed to connect!\", \"ljy\", \"连接\" \"失败\"}); }",
            "ljy", "连接失败"},
        SnippetCase{"rows of pairs",
                    "void p() { presets = {{QStringLiteral(\"c\"), QStringLiteral(\"复制\")}};\n"
                    "getUIString(presets[i].first, presets[i].second); }",
                    "c", "复制"},
        SnippetCase{"a key with a blank the lookup trims",
                    R"(getUIString(QStringLiteral("yy "), QStringLiteral("语音"));)", "yy",
                    "语音"}),
    [](const testing::TestParamInfo<SnippetCase>& info) {
        // gtest allows only letters, digits and underscores in parameter names, so "adjacent
        // literals" becomes adjacent_literals.
        std::string name = info.param.name;
        for (char& c : name)
            c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(UiTextPacks, everyChineseValueIsTheCodesDefaultText) {
    const Lookups lookups = scanTree();
    // A floor against a scanner that finds little, which would let the checks below pass
    // vacuously.
    ASSERT_GT(lookups.size(), 150u) << "the scanner found too few lookups to mean anything";
    const QJsonObject zh = pack("zh");
    for (const auto& [key, lookup] : lookups) {
        // Keys missing from zh.json are left to the next test.
        if (!zh.contains(key))
            continue;
        const QString value = zh.value(key).toString();
        // The pack value must equal one of the code's defaults exactly; the message lists every
        // place and every default.
        EXPECT_TRUE(lookup.defaults.count(value))
            << key.toStdString() << " in zh.json is \"" << value.toStdString() << "\"; the code ("
            << lookup.places.join(QStringLiteral(", ")).toStdString() << ") gives \""
            << QStringList(lookup.defaults.begin(), lookup.defaults.end())
                   .join(QStringLiteral("\" / \""))
                   .toStdString()
            << "\"";
    }
}

TEST(UiTextPacks, everyKeyTheSourcesLookUpHasAnEntryInBothPacks) {
    const Lookups lookups = scanTree();
    // Both packs are checked against the same scan.
    for (const char* code : {"zh", "en"}) {
        const QJsonObject texts = pack(code);
        for (const auto& [key, lookup] : lookups) {
            // A missing key or a non-string value reads as empty and fails. places.first() always
            // has an entry, because add stores a place with each key.
            EXPECT_FALSE(texts.value(key).toString().isEmpty())
                << key.toStdString() << " (" << lookup.places.first().toStdString()
                << ") has no entry in " << code << ".json";
        }
    }
}

TEST(UiTextPacks, englishValuesAreNotChinese) {
    const QJsonObject en = pack("en");
    // Any character of the Han script, matched through PCRE's Unicode script property, fails the
    // value; non-string values read as empty and pass.
    static const QRegularExpression han(QStringLiteral(R"(\p{Han})"));
    for (auto it = en.begin(); it != en.end(); ++it)
        EXPECT_FALSE(han.match(it.value().toString()).hasMatch()) << it.key().toStdString();
}

// The pages' own texts: every key a page names is in both languages of lang/local.js.
TEST(UiTextPacks, everyPageTextHasBothLanguages) {
    QFile local(QStringLiteral(PELORIN_SOURCE_DIR "/pages/common/lang/local.js"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(local.readAll());
    // Everything from the first "{" onward must parse as one JSON object; otherwise the objects
    // come out empty and the assertion below stops the test.
    const QJsonObject all =
        QJsonDocument::fromJson(script.mid(script.indexOf(QLatin1Char('{'))).toUtf8()).object();
    const QJsonObject zh = all.value(QStringLiteral("zh")).toObject();
    const QJsonObject en = all.value(QStringLiteral("en")).toObject();
    ASSERT_FALSE(zh.isEmpty());
    const QStringList zhKeys = zh.keys();
    const QStringList enKeys = en.keys();
    // Compares the whole key lists, so a key present in only one language fails.
    EXPECT_EQ(zhKeys, enKeys) << "lang/local.js holds other keys in zh than in en";

    QSet<QString> named;
    // Keys as a page names them, i18n: 'key' or .t('key'), beginning with a lowercase letter.
    static const QRegularExpression use(
        QStringLiteral(R"((?:\bi18n:\s*|\.t\()'([a-z][a-z0-9_]*)')"));
    // A conditional i18n value names two keys, one per branch, as in i18n: on ? 'mute' : 'unmute'.
    static const QRegularExpression choice(
        QStringLiteral(R"(\bi18n:\s*[^,{}]*\?\s*'([a-z][a-z0-9_]*)'\s*:\s*'([a-z][a-z0-9_]*)')"));
    // Only .js files directly in pages/common/js are read; subdirectories are not searched.
    QDirIterator it(QStringLiteral(PELORIN_SOURCE_DIR "/pages/common/js"),
                    {QStringLiteral("*.js")});
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // Lines that start as // comments, or that never mention i18n, are skipped, so a
            // .t('key') call counts only on a line that also contains i18n.
            if (line.trimmed().startsWith(QLatin1String("//")) ||
                !line.contains(QLatin1String("i18n")))
                continue;
            for (auto m = use.globalMatch(line); m.hasNext();)
                named << m.next().captured(1);
            for (auto m = choice.globalMatch(line); m.hasNext();) {
                const auto found = m.next();
                named << found.captured(1) << found.captured(2);
            }
        }
    }
    // Guards against patterns that match nothing, which would let the loop below pass vacuously.
    ASSERT_FALSE(named.isEmpty());
    for (const QString& key : named) {
        EXPECT_TRUE(zh.contains(key) && en.contains(key))
            << key.toStdString() << " is not in both languages";
    }
}

} // namespace
