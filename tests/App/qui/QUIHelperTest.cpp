/*
 * Tests QUIHelper's static helpers: loading a style sheet file and taking a palette colour from
 * it, reading colour keys, completer, translator and codec setup, name shortening, log lines in a
 * text edit, XOR and checksum helpers, preset colours, ini checks and the static defaults. The
 * StyleFiles fixture writes raw bytes into a temporary directory and resets the application's
 * style sheet and palette. Because these helpers change application-wide state, the table tests
 * call SetUp again for each row.
 */
#include "qui/QUIHelper.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

class StyleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qApp->setStyleSheet(QString());
        // Constructing the palette from one colour makes the Button role #123456, so a row can
        // tell whether setStyle changed the palette or left it alone.
        QApplication::setPalette(QPalette(QColor(QStringLiteral("#123456"))));
    }
    // Writes the bytes unchanged, NULs included, and returns the path. A failed open is only a
    // non-fatal expectation.
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // name() gives lowercase #rrggbb, which is why the expected palette colours are written in
    // lowercase.
    static QString paletteColor() { return QApplication::palette().color(QPalette::Button).name(); }

    QTemporaryDir dir;
};

// The colour is read starting 20 characters after "QPalette", right after "QPalette{background:".
// The nul row expects the sheet to stop at the first NUL byte. The plain row expects a sheet with
// no QPalette to leave the palette at #123456.
TEST_F(StyleFiles, PaletteColourComesFromTwentyBehindQPalette) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* sheet;
        const char* color;
    } rows[] = {
        {"program.css", "QPalette{background:#F3F3F3;}QLabel{color:red;}",
         "QPalette{background:#F3F3F3;}QLabel{color:red;}", "#f3f3f3"},
        // "QPalette" at index 10: the colour is read from index 30.
        {"late.css", "QLabel{  }QPalette{background:#A0B0C0;}",
         "QLabel{  }QPalette{background:#A0B0C0;}", "#a0b0c0"},
        {"nul.css",
         QByteArray("QPalette{background:#101010;}QLabel{}") + QByteArray(1, '\0') +
             QByteArray("QWidget{color:blue;}"),
         "QPalette{background:#101010;}QLabel{}", "#101010"},
        {"plain.css", "QLabel{color:red;}", "QLabel{color:red;}", "#123456"},
    };
    for (const auto& row : rows) {
        // Re-running SetUp gives each row an empty sheet and the #123456 palette.
        SetUp();
        QUIHelper::setStyle(write(row.name, row.bytes));
        EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(row.sheet)) << row.name;
        EXPECT_EQ(paletteColor(), QLatin1String(row.color)) << row.name;
    }
}

// Neither a missing file nor one with no permissions may change the earlier sheet or palette.
TEST_F(StyleFiles, AnUnreadableFileChangesNothing) {
    qApp->setStyleSheet(QStringLiteral("QLabel{}"));
    QUIHelper::setStyle(dir.filePath(QStringLiteral("missing.css")));
    const QString path = write("locked.css", "QPalette{background:#F3F3F3;}");
    // Clearing every permission bit is meant to make the read fail.
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (!QFile(path).open(QIODevice::ReadOnly)) // root reads anything
        QUIHelper::setStyle(path);
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel{}"));
    EXPECT_EQ(paletteColor(), QStringLiteral("#123456"));
}

// Only high starts with a value. A key absent from the text leaves its output unchanged, so ne
// stays empty and high stays "keep".
TEST_F(StyleFiles, ColourFormsReadTheirKeysAndFixedPlaces) {
    QString text, panel, border, ns, ne, ds, de, high = QStringLiteral("keep");
    QUIHelper::readStyleColors(QStringLiteral("/*TextColor:#111111 PanelColor:#222222 "
                                              "BorderColor:#333333 NormalColorStart:#444444*/"),
                               text, panel, border, ns, ne, ds, de, high);
    EXPECT_EQ(text, QStringLiteral("#111111"));
    EXPECT_EQ(panel, QStringLiteral("#222222"));
    EXPECT_EQ(ns, QStringLiteral("#444444"));
    EXPECT_TRUE(ne.isEmpty());
    EXPECT_EQ(high, QStringLiteral("keep"));

    QString paletteText, textColor;
    // The three-argument form also returns the text found at the QPalette place and the QWidget
    // colour, past the run of spaces. The palette is then set from the first.
    QUIHelper::setStyle(
        write("two.css", "QPalette{background:#ABCDEF;}QWidget{color:      #FEDCBA;}"), paletteText,
        textColor);
    EXPECT_EQ(paletteText, QStringLiteral("#ABCDEF"));
    EXPECT_EQ(textColor, QStringLiteral("#FEDCBA"));
    EXPECT_EQ(paletteColor(), QStringLiteral("#abcdef"));
}

TEST(UiHelperChores, CompleterTranslatorAndCodec) {
    QComboBox box;
    // The completer matches anywhere in an entry, is parented to the combo box, and the box is
    // made editable.
    QUIHelper::setCompleter(&box, {QStringLiteral("English"), QStringLiteral("中文")});
    ASSERT_NE(box.completer(), nullptr);
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(box.completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(box.completer()->parent(), &box);

    // A code without a translation resource changes nothing; one with a resource replaces the
    // translator, so there is never more than one.
    const auto translators = [] {
        // Counts translators parented to the application object.
        return QCoreApplication::instance()->findChildren<QTranslator*>().size();
    };
    const int before = translators();
    QUIHelper::setTranslator(QStringLiteral("xx"));
    EXPECT_EQ(translators(), before);
    QUIHelper::setTranslator(QStringLiteral("en"));
    EXPECT_EQ(translators(), before + 1);
    QUIHelper::setTranslator(QStringLiteral("xx"));
    QUIHelper::setTranslator(QStringLiteral("en"));
    EXPECT_EQ(translators(), before + 1);

    // setCode(true) is expected to make the locale codec UTF-8.
    QUIHelper::setCode(true);
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
}

TEST(UiHelperText, ShortenNameKeepsBothEnds) {
    // Everything from the first dot is dropped, so the base is "abcdefghij". That is longer than
    // 6, so its first 2 and last 2 characters are kept around "...", giving ab...ij.
    EXPECT_EQ(
        QUIHelper::shortenName(QStringLiteral("abcdefghij.tar.gz"), 6, 2, 2, QStringLiteral("...")),
        QStringLiteral("ab...ij"));
    // The base "abc" fits within 6 and comes back whole, without its extension.
    EXPECT_EQ(QUIHelper::shortenName(QStringLiteral("abc.txt"), 6, 2, 2, QStringLiteral("...")),
              QStringLiteral("abc"));
}

TEST(UiHelperText, LogLinesClearBeforeTheFourthAndColourByKind) {
    QTextEdit edit;
    int count = 0;
    // Three calls with a limit of 3 fill the edit. The CR LF inside each message adds no block, so
    // the block count stays 3.
    for (int i = 0; i < 3; ++i)
        QUIHelper::appendLogLine(&edit, 1, QStringLiteral("line\r\n%1").arg(i), 3, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(edit.document()->blockCount(), 3);
    // The fourth call finds count at the limit, clears the edit, then writes. The count restarts
    // at 1 and the edit holds only this line, in type 3's colour.
    const QString fourth = QUIHelper::appendLogLine(&edit, 3, QStringLiteral("four"), 3, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(edit.toPlainText(), fourth);
    EXPECT_TRUE(fourth.startsWith(QStringLiteral("时间[")));
    EXPECT_TRUE(fourth.endsWith(QStringLiteral("] 错误: four")));
    EXPECT_EQ(edit.textColor(), QColor(QStringLiteral("#FA8359")));
    // Type 9 has no name, so the prefix is empty, leaving "] : x".
    EXPECT_TRUE(QUIHelper::appendLogLine(&edit, 9, QStringLiteral("x"), 3, count)
                    .contains(QStringLiteral("] : x")));

    // With the seventh argument true, nothing is written and an empty string comes back, yet count
    // still rises from 1 to 2.
    EXPECT_TRUE(
        QUIHelper::appendLogLine(&edit, 0, QStringLiteral("p"), 3, count, false, true).isEmpty());
    EXPECT_EQ(count, 2);
    // With the sixth argument true, the edit is cleared and count is reset to 0.
    QUIHelper::appendLogLine(&edit, 0, QString(), 3, count, true);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(edit.toPlainText().isEmpty());
    // Line breaks are removed from the text, so "a\nb" ends as "ab" after the type-1 prefix.
    EXPECT_EQ(QUIHelper::appendLogLine(&edit, 1, QStringLiteral("a\nb"), 3, count).right(6),
              QStringLiteral("接收: ab"));
}

TEST(UiHelperText, XorTextSignExtendsAndBytesAddUp) {
    const struct {
        QString text;
        char key;
        QString expected;
    } rows[] = {
        {QStringLiteral("AB"), 1, QStringLiteral("@C")},
        // "@String(" and the last character go; then 'x' ^ 1.
        {QStringLiteral("@String(x)"), 1, QStringLiteral("y")},
        // A key out of range becomes 127; 0xFF ^ 0x7F = 0x80, widened as a signed char.
        {QString(QChar(0xFF)), char(-5), QString(QChar(0xFF80))},
        // A character beyond 255 becomes the key itself.
        {QString(QChar(0x4E2D)), 7, QString(QChar(7))},
    };
    // The message names the failing row by its input text.
    for (const auto& row : rows)
        EXPECT_EQ(QUIHelper::xorText(row.text, row.key), row.expected) << row.text.toStdString();

    // The expected sum of 0xFF and 0x02 is 1, not 257.
    EXPECT_EQ(QUIHelper::byteSum(QByteArray("\xff\x02", 2)), 1);
    // 0x0F ^ 0xF0 = 0xFF, then ^ 0x01 = 0xFE.
    EXPECT_EQ(QUIHelper::byteXor(QByteArray("\x0f\xf0\x01", 3)), 0xfe);
}

TEST(UiHelperText, PresetColoursAndIniCompleteness) {
    const QStringList names = QUIHelper::presetColorNames();
    ASSERT_EQ(names.size(), 15);
    EXPECT_EQ(names.first(), QStringLiteral("#00b0b4"));
    EXPECT_EQ(names.last(), QStringLiteral("#faaa14"));
    // pickPresetColor returns one of the presetColors.
    EXPECT_TRUE(QUIHelper::presetColors().contains(QUIHelper::pickPresetColor()));

    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full.ini"));
    const QString gap = dir.filePath(QStringLiteral("gap.ini"));
    for (const auto& [path, text] : {std::pair<QString, QByteArray>{full, "[a]\nx=1\n"},
                                     std::pair<QString, QByteArray>{gap, "[a]\nx=\ny=2\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // An empty value ("x=") makes a file incomplete, and a missing file also counts as incomplete.
    EXPECT_TRUE(QUIHelper::iniValuesComplete(full));
    EXPECT_FALSE(QUIHelper::iniValuesComplete(gap));
    EXPECT_FALSE(QUIHelper::iniValuesComplete(dir.filePath(QStringLiteral("none.ini"))));
    EXPECT_EQ(QUIHelper::settingsFile, QStringLiteral("config.ini"));
}

// The values the start-up, the log lines and the style readers begin with.
TEST(UiHelperText, ConstantsBeforeMain) {
    // All eight style colours start at #F0F0F0 before any style sheet is read.
    const QString colours[] = {QUIHelper::textColor,      QUIHelper::panelColor,
                               QUIHelper::borderColor,    QUIHelper::normalColorStart,
                               QUIHelper::normalColorEnd, QUIHelper::darkColorStart,
                               QUIHelper::darkColorEnd,   QUIHelper::highColor};
    for (const QString& colour : colours)
        EXPECT_EQ(colour, QStringLiteral("#F0F0F0"));
    EXPECT_EQ(QUIHelper::fontName, QStringLiteral("Microsoft Yahei"));
    EXPECT_EQ(QUIHelper::messageTypes, QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(QUIHelper::messageTypeNames,
              QStringList({QStringLiteral("发送"), QStringLiteral("接收"), QStringLiteral("解析"),
                           QStringLiteral("错误"), QStringLiteral("提示")}));
    QStringList chart;
    // Colour names are upper-cased to compare with the hex strings as written. The list runs in
    // step with messageTypes, so index 3 is the colour the log test expects for type 3.
    for (const QColor& colour : QUIHelper::messageTypeColors)
        chart << colour.name(QColor::HexRgb).toUpper();
    EXPECT_EQ(chart, QStringList({QStringLiteral("#3BA372"), QStringLiteral("#EE6668"),
                                  QStringLiteral("#9861B4"), QStringLiteral("#FA8359"),
                                  QStringLiteral("#22A3A9")}));
}

} // namespace
