/*
 * Checks the udev rules file that packaging builds from product folders and built-in ids.
 * ruleLines keeps only rule lines, ruleProblem accepts exactly one shape (a hidraw SUBSYSTEM
 * match, an uppercase "*:VVVV:PPPP.*" KERNELS match and a uaccess TAG, in that order and nothing
 * else), and ids pulls the id pair out of each line. expectValidRules joins these and also runs
 * "udevadm verify" when the installed udevadm has it. The tests try the parser on hand-made lines,
 * run the generator script on test product folders plus a folder that does not exist, and check
 * the rules file in the build tree.
 */
#include "PackagingSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using packagingtest::run;

namespace {

/// The rule lines of a rules file, comments and blank lines left out.
QStringList ruleLines(const QString& path) {
    // A missing or unreadable file gives an empty list, which expectValidRules turns into a failed
    // assertion.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    // Lines are kept untrimmed, so a rule line with leading blanks reaches ruleProblem and fails
    // its anchored pattern.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Only whole-line comments are dropped: a line whose first non-blank character is '#'.
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('#')))
            lines << line;
    }
    return lines;
}

/// Why a rule line is not what udev reads as a match of a hidraw node tagged for the seat user
/// (key, operator, quoted value, joined by ", "); empty when it is.
QString ruleProblem(const QString& line) {
    // Each part must be KEY or KEY{attr}, an operator, then a double-quoted value with no quote or
    // backslash inside; a missing closing quote makes the anchored match fail.
    static const QRegularExpression pair(
        QStringLiteral(R"re(^([A-Z]+(?:\{[A-Za-z_]+\})?)(==|!=|\+=|=|:=|-=)"([^"\\]*)"$)re"));
    QStringList keys;
    // Splitting on ", " exactly means a comma without its space leaves two pairs in one part,
    // which the pattern refuses, as the fifth parser case shows.
    for (const QString& part : line.split(QStringLiteral(", "))) {
        const QRegularExpressionMatch m = pair.match(part);
        if (!m.hasMatch())
            return QStringLiteral("not key, operator and quoted value: ") + part;
        const QString key = m.captured(1);
        const QString op = m.captured(2);
        const QString value = m.captured(3);
        keys << key;
        if (key == QLatin1String("SUBSYSTEM") && !(op == "==" && value == "hidraw"))
            return QStringLiteral("not the hidraw subsystem: ") + part;
        // Four uppercase hex digits on each side of the colon; the lowercase "*:1d57:ad03.*" case
        // fails here.
        if (key == QLatin1String("KERNELS") &&
            !(op == "==" &&
              QRegularExpression(QStringLiteral(R"(^\*:[0-9A-F]{4}:[0-9A-F]{4}\.\*$)"))
                  .match(value)
                  .hasMatch()))
            return QStringLiteral("not a vendor and product id match: ") + part;
        if (key == QLatin1String("TAG") && !(op == "+=" && value == "uaccess"))
            return QStringLiteral("not the seat user's access: ") + part;
        // Any other key, such as MODE or RUN, is refused at once, before the order check.
        if (key != "SUBSYSTEM" && key != "KERNELS" && key != "TAG")
            return QStringLiteral("a key the rule must not set (modes, groups, programs): ") + key;
    }
    // The exact list also catches repeated or missing keys: a line with only SUBSYSTEM and TAG
    // reports "SUBSYSTEM,TAG".
    if (keys != QStringList({"SUBSYSTEM", "KERNELS", "TAG"}))
        return QStringLiteral("keys out of order or missing: ") + keys.join(QLatin1Char(','));
    return {};
}

/// "VVVV:PPPP" of each rule line.
QStringList ids(const QStringList& lines) {
    // A line without the KERNELS glob adds an empty string, so the result keeps one entry per rule
    // line.
    static const QRegularExpression id(QStringLiteral(R"(\*:([0-9A-F]{4}:[0-9A-F]{4})\.\*)"));
    QStringList found;
    for (const QString& line : lines)
        found << id.match(line).captured(1);
    return found;
}

/// Whether the installed udevadm can check rules files itself (systemd 253 and later).
bool udevadmVerifies() {
    const QString udevadm = QStandardPaths::findExecutable(QStringLiteral("udevadm"));
    // A udevadm without the verify command exits nonzero on "verify --help", so the external check
    // is skipped instead of failing.
    return !udevadm.isEmpty() &&
           run(udevadm, {QStringLiteral("verify"), QStringLiteral("--help")}).exitCode == 0;
}

void expectValidRules(const QString& path) {
    const QStringList lines = ruleLines(path);
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    ASSERT_FALSE(lines.isEmpty()) << path.toStdString();
    for (const QString& line : lines)
        EXPECT_EQ(ruleProblem(line), QString()) << line.toStdString();
    if (udevadmVerifies()) {
        const packagingtest::Run verify = run(QStringLiteral("udevadm"), {"verify", path});
        EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();
    }
}

// One accepted line, then lines that each break one rule: a MODE key, lowercase ids, another
// subsystem, a comma with no space, an unclosed quote and an extra RUN key.
TEST(UdevRuleTest, TheParserCheckRefusesWhatUdevWouldNotReadAsMeant) {
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {R"(SUBSYSTEM=="hidraw", KERNELS=="*:1D57:AD03.*", TAG+="uaccess")", true},
        {R"(SUBSYSTEM=="hidraw", KERNELS=="*:1D57:AD03.*", MODE="0666")", false},
        {R"(SUBSYSTEM=="hidraw", KERNELS=="*:1d57:ad03.*", TAG+="uaccess")", false},
        {R"(SUBSYSTEM=="usb", KERNELS=="*:1D57:AD03.*", TAG+="uaccess")", false},
        {R"(SUBSYSTEM=="hidraw",KERNELS=="*:1D57:AD03.*", TAG+="uaccess")", false},
        {R"(SUBSYSTEM=="hidraw", KERNELS=="*:1D57:AD03.*", TAG+="uaccess)", false},
        {R"(SUBSYSTEM=="hidraw", KERNELS=="*:1D57:AD03.*", TAG+="uaccess", RUN+="/bin/sh")", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ruleProblem(QString::fromUtf8(c.line)).isEmpty(), c.ok) << c.line;
}

TEST(UdevRuleTest, OneLinePerIdOfTheProductFolders) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString rules = out.filePath(QStringLiteral("70-pelorin.rules"));
    // Runs the generator in CMake script mode; PRODUCT_DIRS lists the test products and a folder
    // that does not exist, and the built-in ids have '|' replaced by ';' so CMake reads them as a
    // list.
    const packagingtest::Run generate = run(
        QStringLiteral(PELORIN_CMAKE_COMMAND),
        {QStringLiteral("-DPRODUCT_DIRS=") + packagingtest::sourceDir() +
             QStringLiteral("/tests/packaging/products;/nonexistent"),
         QStringLiteral("-DBUILTIN_IDS=") +
             QStringLiteral(PELORIN_BUILTIN_DEVICE_IDS).replace(QLatin1Char('|'), QLatin1Char(';')),
         QStringLiteral("-DOUTPUT=") + rules, QStringLiteral("-P"),
         packagingtest::sourceDir() + QStringLiteral("/packaging/GenerateUdevRules.cmake")});
    // The missing folder and broken entries must only warn, since the run still has to exit with
    // 0.
    ASSERT_EQ(generate.exitCode, 0) << generate.output.toStdString();
    expectValidRules(rules);
    // Sorted, each id once; the Bluetooth LE entry, entries without usable ids and the
    // unreadable file add none.
    EXPECT_EQ(ids(ruleLines(rules)), QStringList({"02A7:0001", "046D:00BA", "1D57:AD03",
                                                  "1D57:AD04", "1EA7:0066", "24AE:4149"}));
    // CMake wraps its warnings; compare with the line breaks folded.
    const QString warnings = generate.output.simplified();
    // A product file that cannot be read is skipped with a warning instead of stopping the run.
    EXPECT_TRUE(warnings.contains(QStringLiteral("Broken/device.json is left out")))
        << generate.output.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("entry 4 has no usable vid/pid")))
        << generate.output.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("product folder \"/nonexistent\" does not exist")))
        << "a folder it was told to read and cannot: " << generate.output.toStdString();

    // Read raw, because ruleLines drops the comment lines checked here.
    QFile file(rules);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Either order of the two product names passes; the test fixes only that both are named.
    EXPECT_TRUE(text.contains(QStringLiteral("# M3, P10\n")) || text.contains("# P10, M3\n"))
        << "an id two products share names both:\n"
        << text.toStdString();
}

// Checks the rules file the build wrote into its own packaging folder, and that the three built-in
// ids appear whatever the product folders add.
TEST(UdevRuleTest, TheBuildsOwnRuleIsValid) {
    const QString rules =
        packagingtest::binaryDir() + QStringLiteral("/packaging/70-pelorin.rules");
    ASSERT_TRUE(QFile::exists(rules)) << rules.toStdString();
    expectValidRules(rules);
    const QStringList found = ids(ruleLines(rules));
    for (const char* builtin : {"046D:00BA", "1EA7:0066", "24AE:4149"})
        EXPECT_TRUE(found.contains(QLatin1String(builtin))) << builtin;
}

} // namespace
