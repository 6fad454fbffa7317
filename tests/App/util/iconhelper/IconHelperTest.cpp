/*
 * Tests IconHelper's icon font, its glyph pictures and its navigation-bar styling. Nav tests hand
 * a container, its buttons and one glyph per button to styleNavButtons, which sets a style sheet,
 * gives each button an icon, registers it with the singleton and connects its toggled signal. The
 * tests then drive toggles, or call the singleton's eventFilter directly, and compare each icon to
 * a picture rendered independently for the expected state. Pictures are compared image to image,
 * so every state in the test style gets its own colour.
 */
#include "util/iconhelper.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRawFont>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using testsupport::LogCapture;

namespace {

const QChar kClose(0xEB83);
const QChar kAdd(0xE64C);
const QChar kMax(0xE930);

/// A button that tells how many receivers its toggled signal has.
class CountingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // receivers() counts the connections to toggled, so a test can tell whether styling connected
    // a button zero times, once or more.
    int toggledReceivers() const { return receivers(SIGNAL(toggled(bool))); }
};

// Visits every pixel, row by row, and counts those that pass test. Tests use it for colour
// thresholds, where exact images would depend on antialiasing.
int countPixels(const QImage& image, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Gives each state a distinct foreground and background, so a wrong state shows up as a different
// picture or style rule.
IconHelper::NavButtonStyle barStyle() {
    IconHelper::NavButtonStyle s;
    s.side = QStringLiteral("left");
    s.glyphPixelSize = 16;
    s.glyphBoxWidth = 20;
    s.glyphBoxHeight = 20;
    s.lineWidth = 3;
    s.lineColor = QStringLiteral("#00ff00");
    s.idleBackground = QStringLiteral("#101010");
    s.idleForeground = QStringLiteral("#ff0000");
    s.hoverBackground = QStringLiteral("#202020");
    s.hoverForeground = QStringLiteral("#00ff00");
    s.pressBackground = QStringLiteral("#303030");
    s.pressForeground = QStringLiteral("#0000ff");
    s.checkedBackground = QStringLiteral("#404040");
    s.checkedForeground = QStringLiteral("#ffff00");
    return s;
}

// Renders the picture the helper should have set, using the style's glyph size, box and centred
// alignment. Icons can then be compared with exact image equality.
QImage pictureOf(const QString& color, QChar glyph, const IconHelper::NavButtonStyle& s) {
    return IconHelper::glyphPixmap(QColor(color), glyph, s.glyphPixelSize, s.glyphBoxWidth,
                                   s.glyphBoxHeight, Qt::AlignHCenter | Qt::AlignVCenter)
        .toImage();
}

QImage iconOf(QAbstractButton* button) {
    // Renders the icon at the button's own icon size, which styling sets to the glyph box.
    return button->icon().pixmap(button->iconSize()).toImage();
}

// Builds three checkable buttons whose parent is one container named navBar. buttons is declared
// after container, so it is destroyed first: each unique_ptr deletes its button before the
// container would delete its children.
class NavBar : public ::testing::Test {
protected:
    NavBar() {
        container.setObjectName(QStringLiteral("navBar"));
        for (int i = 0; i < 3; ++i) {
            buttons.push_back(std::make_unique<CountingButton>(&container));
            buttons.back()->setCheckable(true);
        }
    }
    QList<QAbstractButton*> list() const {
        QList<QAbstractButton*> out;
        for (const auto& b : buttons)
            out << b.get();
        return out;
    }
    QWidget container;
    std::vector<std::unique_ptr<CountingButton>> buttons;
    IconHelper::NavButtonStyle style = barStyle();
    QList<QChar> glyphs{kClose, kAdd, kMax};
};

// instance() returns the same object on every call. The test expects exactly one "add font" line,
// the family listed once in the font database, and a Regular style.
TEST(IconFont, RegisteredOnceUnderItsFamilyAndAStyleOfItsOwn) {
    LogCapture::instance().clear();
    IconHelper* first = IconHelper::instance();
    EXPECT_EQ(first, IconHelper::instance());
    EXPECT_EQ(IconHelper::iconFont().family(), QStringLiteral("iconfont"));
    EXPECT_EQ(IconHelper::iconFont().hintingPreference(), QFont::PreferNoHinting);
    EXPECT_EQ(QFontDatabase().families().count(QStringLiteral("iconfont")), 1);
    EXPECT_TRUE(
        QFontDatabase().styles(QStringLiteral("iconfont")).contains(QStringLiteral("Regular")));
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("add font")).size(), 1);

    // A second helper over the known family registers nothing and still takes the family.
    LogCapture::instance().clear();
    IconHelper second(QStringLiteral(":/resource/font/iconfont.ttf"), QStringLiteral("iconfont"));
    EXPECT_EQ(second.font().family(), QStringLiteral("iconfont"));
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("add font")).isEmpty());
}

TEST(IconFont, CarriesTheWindowsCodePointsButNotEB9D) {
    // A QRawFont made from the icon font reports whether a code point has a glyph, which is
    // stricter than the font merely being loaded.
    const QRawFont raw = QRawFont::fromFont(IconHelper::iconFont());
    for (ushort cp : {0xE600, 0xE624, 0xE64C, 0xE8C9, 0xE930, 0xE93D, 0xEAB6, 0xEB83, 0xE8D7,
                      0xE8F4, 0xEA4E, 0xE8E8})
        EXPECT_TRUE(raw.supportsCharacter(QChar(cp))) << std::hex << cp;
    EXPECT_FALSE(raw.supportsCharacter(QChar(0xEB9D)));
}

TEST(IconFont, MissingFileLeavesTheDefaultFontSilently) {
    LogCapture::instance().clear();
    // A missing file leaves the helper with a font of some other family and no log line.
    // loadFontFile returns false for the same path.
    IconHelper helper(QStringLiteral("/nonexistent/font.ttf"), QStringLiteral("noSuchFamily"));
    EXPECT_NE(helper.font().family(), QStringLiteral("noSuchFamily"));
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("add font")).isEmpty());
    QFont font;
    EXPECT_FALSE(IconHelper::loadFontFile(QStringLiteral("/nonexistent/font.ttf"), font));
}

TEST(IconGlyphs, ARedCloseGlyphPaintsRedOnTransparent) {
    // The 40x40 image has 1600 pixels. The test expects more than 60 strong red ones and more than
    // 400 fully transparent ones.
    const QImage image =
        IconHelper::glyphPixmap(Qt::red, kClose, 30, 40, 40, Qt::AlignCenter).toImage();
    ASSERT_EQ(image.size(), QSize(40, 40));
    const int red = countPixels(image, [](QColor c) {
        return c.alpha() > 200 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
    });
    const int clear = countPixels(image, [](QColor c) { return c.alpha() == 0; });
    EXPECT_GT(red, 60);
    EXPECT_GT(clear, 400);
    // No other hue than red: antialiased edges stay red.
    EXPECT_EQ(
        countPixels(image,
                    [](QColor c) { return c.alpha() > 0 && (c.green() > 60 || c.blue() > 60); }),
        0);
}

TEST(IconGlyphs, EachWidgetKeepsItsOwnSize) {
    QPushButton small;
    QPushButton large;
    QLabel label;
    // setIcon sets the font on each widget, so one widget's pixel size does not leak into
    // another's.
    IconHelper::setIcon(&small, kClose, 18);
    IconHelper::setIcon(&large, kClose, 36);
    IconHelper::setIcon(&label, kAdd, 16);
    EXPECT_EQ(small.font().pixelSize(), 18);
    EXPECT_EQ(large.font().pixelSize(), 36);
    EXPECT_EQ(label.font().pixelSize(), 16);
    EXPECT_EQ(small.text(), QString(kClose));
    EXPECT_EQ(label.text(), QString(kAdd));
    EXPECT_EQ(small.font().family(), QStringLiteral("iconfont"));

    QPushButton withPicture;
    withPicture.setIconSize(QSize(12, 12));
    // setPixmapIcon gives the button a picture but leaves the icon size the caller set, 12x12, as
    // it was.
    IconHelper::setPixmapIcon(&withPicture, Qt::blue, kClose, 20, 24, 24);
    EXPECT_EQ(withPicture.iconSize(), QSize(12, 12)) << "the icon size is not changed";
    EXPECT_FALSE(withPicture.icon().isNull());
}

TEST(IconNavStyle, AccentLineBySide) {
    const struct {
        const char* side;
        const char* part;
    } rows[] = {
        {"top", "border-width:2px 0px 0px 0px;padding-top:2px;padding-bottom:4px;"},
        {"right", "border-width:0px 2px 0px 0px;padding-right:2px;padding-left:4px;"},
        {"bottom", "border-width:0px 0px 2px 0px;padding-bottom:2px;padding-top:4px;"},
        {"left", "border-width:0px 0px 0px 2px;padding-left:2px;padding-right:4px;"},
        {"middle", ""},
    };
    // The border-width values run top, right, bottom, left, with the width only on the named side.
    // Padding on that side equals the width, and the opposite side gets twice the width, so width
    // 2 gives 2px and 4px. An unknown side such as "middle" gives an empty string.
    for (const auto& row : rows)
        EXPECT_EQ(IconHelper::accentLine(QLatin1String(row.side), 2), QLatin1String(row.part))
            << row.side;
}

TEST(IconNavStyle, NineRulesFramedOrNot) {
    IconHelper::NavButtonStyle s = barStyle();
    const QString open = IconHelper::navStyleSheet(QStringLiteral("bar"), s);
    EXPECT_TRUE(open.startsWith(QStringLiteral(
        "QWidget[flag=\"left\"] QAbstractButton{border-style:none;border-radius:0px;padding:5px;"
        "color:#ff0000;background:#101010;}")));
    EXPECT_TRUE(open.contains(QStringLiteral("QWidget#bar{background:#101010;}")));
    EXPECT_TRUE(open.endsWith(QStringLiteral(
        "QWidget>QAbstractButton:checked{background-color:#404040;color:#ffff00;}")));
    // Nine closing braces means nine rules: the flag-scoped button rule first, the container's own
    // background among them, and the checked rule last.
    EXPECT_EQ(open.count(QLatin1Char('}')), 9);
    // With framed set, the first rule uses a solid border of lineWidth 3 on the left side,
    // paddings of 3px and 6px, and the idle background as the border colour.
    s.framed = true;
    EXPECT_TRUE(
        IconHelper::navStyleSheet(QStringLiteral("bar"), s)
            .startsWith(QStringLiteral(
                "QWidget[flag=\"left\"] QAbstractButton{border-style:solid;border-radius:0px;"
                "border-width:0px 0px 0px 3px;padding-left:3px;padding-right:6px;"
                "border-color:#101010;color:#ff0000;background:#101010;}")));
}

TEST_F(NavBar, ListsOfDifferentLengthsChangeNothing) {
    // Three buttons against two glyphs makes styleNavButtons return with nothing changed: no style
    // sheet, no new registration, no icon and no toggled connection.
    const int before = IconHelper::instance()->navButtons().size();
    IconHelper::styleNavButtons(&container, list(), {kClose, kAdd}, style);
    EXPECT_TRUE(container.styleSheet().isEmpty());
    EXPECT_EQ(IconHelper::instance()->navButtons().size(), before);
    for (const auto& b : buttons) {
        EXPECT_TRUE(b->icon().isNull());
        EXPECT_EQ(b->toggledReceivers(), 0);
    }
}

TEST_F(NavBar, ACheckedButtonShowsItsCheckedPictureAtOnce) {
    // The button is checked before styling, so its first picture must come from its current state
    // and not from a later toggle.
    buttons[1]->setChecked(true);
    IconHelper::styleNavButtons(&container, list(), glyphs, style);
    EXPECT_FALSE(container.styleSheet().isEmpty());
    // Styling sets each icon size from the style's glyph box, here 20x20.
    EXPECT_EQ(buttons[0]->iconSize(), QSize(20, 20));
    EXPECT_EQ(iconOf(buttons[0].get()), pictureOf(style.idleForeground, kClose, style));
    EXPECT_EQ(iconOf(buttons[1].get()), pictureOf(style.checkedForeground, kAdd, style));
    EXPECT_EQ(iconOf(buttons[2].get()), pictureOf(style.idleForeground, kMax, style));
    // Confirms that the idle and checked pictures really differ, so the equality checks above
    // cannot pass by accident.
    EXPECT_NE(pictureOf(style.idleForeground, kAdd, style),
              pictureOf(style.checkedForeground, kAdd, style));
}

TEST_F(NavBar, StylingTwiceKeepsOneRegistrationAndOneConnection) {
    IconHelper::styleNavButtons(&container, list(), glyphs, style);
    // Styling the same buttons twice must not register any of them twice or add a second toggled
    // connection.
    IconHelper::styleNavButtons(&container, list(), glyphs, style);
    const QList<QAbstractButton*> registered = IconHelper::instance()->navButtons();
    for (const auto& b : buttons) {
        EXPECT_EQ(registered.count(b.get()), 1);
        EXPECT_EQ(b->toggledReceivers(), 1);
    }
    // Styled again, the buttons moved to the end in their order.
    EXPECT_EQ(registered.mid(registered.size() - 3), list());

    // Toggling changes the picture through the single toggled connection, in both directions.
    buttons[2]->setChecked(true);
    EXPECT_EQ(iconOf(buttons[2].get()), pictureOf(style.checkedForeground, kMax, style));
    buttons[2]->setChecked(false);
    EXPECT_EQ(iconOf(buttons[2].get()), pictureOf(style.idleForeground, kMax, style));
}

TEST_F(NavBar, PointerEventsSwapPicturesUnlessChecked) {
    IconHelper::styleNavButtons(&container, list(), glyphs, style);
    QAbstractButton* plain = buttons[0].get();
    QAbstractButton* checked = buttons[1].get();
    checked->setChecked(true);

    // The events are built here and passed straight to eventFilter, so only the helper's picture
    // swapping runs.
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // For the plain button, a right press keeps the hover picture, a left press shows the press
    // picture and leave returns to idle. The checked button keeps its checked picture through
    // every event.
    const struct {
        QAbstractButton* button;
        QEvent* event;
        QString color;
        QChar glyph;
    } steps[] = {
        {plain, &enter, style.hoverForeground, kClose},
        {plain, &right, style.hoverForeground, kClose},
        {plain, &left, style.pressForeground, kClose},
        {plain, &leave, style.idleForeground, kClose},
        {checked, &enter, style.checkedForeground, kAdd},
        {checked, &right, style.checkedForeground, kAdd},
        {checked, &leave, style.checkedForeground, kAdd},
        {checked, &left, style.checkedForeground, kAdd},
    };
    int i = 0;
    for (const auto& step : steps) {
        // The filter alone: the button's own handling (a real click) is not wanted here.
        IconHelper::instance()->eventFilter(step.button, step.event);
        EXPECT_EQ(iconOf(step.button), pictureOf(step.color, step.glyph, style)) << "step " << i;
        ++i;
    }
}

} // namespace
