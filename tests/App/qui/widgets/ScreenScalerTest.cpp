/*
 * Checks the ScreenScaler singleton: how a screen's available size and scale percent, set through
 * the screenAvailableRect and screenScalePercent globals, become a size key and a table entry, and
 * how scaleWidget, rescaleWidget and applyScale resize widgets, layouts, fonts and icons from the
 * original sizes the scaler keeps. The instance outlives each test, so counts are taken relative
 * to what earlier tests left behind.
 */
#include "RunEnv.h"
#include "form/CurrentScreen.h"
#include "support/LogCapture.h"
#include "util/screen_scaler.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sets both globals the lookup reads and keeps only the key half of the result; with the empty
// default table no entry is found, so the key is all there is to check.
QString sizeKey(int w, int h, int percent, const UISizeFactorTable& table = {}) {
    screenAvailableRect = QRect(0, 0, w, h);
    screenScalePercent = percent;
    return ScreenScaler::instance()->findUISizeFactorValue(table).first;
}

} // namespace

// The rows fix class boundaries and percent bounds: 2048 wide stays in 1920x1080 but 2049 moves to
// 2560x1440, 1440 high stays in 2560x1440 but 1441 moves to 2560x1600, and the percent is pulled
// into each class's range, so 400 becomes 350 on 3840x2160, 200 becomes 175 on 1920x1080, 90 rises
// to 100 and 100 rises to 125 on 2736x1824.
TEST(ScreenScalerLookup, ScreensMapOntoClassesAndBoundedPercents) {
    const struct {
        int w, h, percent;
        const char* key;
    } rows[] = {
        {1366, 728, 100, "1920x1080x100"},  {2560, 1550, 150, "2560x1600x150"},
        {2736, 1784, 100, "2736x1824x125"}, {3840, 2100, 400, "3840x2160x350"},
        {2048, 1152, 200, "1920x1080x175"}, {2049, 1152, 90, "2560x1440x100"},
        {2400, 1440, 250, "2560x1440x225"}, {2400, 1441, 250, "2560x1600x250"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sizeKey(row.w, row.h, row.percent), QLatin1String(row.key)) << row.w;
}

// The table is keyed by class, then by percent; a 2560x1400 screen falls in the 2560x1440 class.
// When either level misses, the key is still built from the class and the asked percent, but the
// value is the default pair 1.0 and -1.0.
TEST(ScreenScalerLookup, TableEntryOrTheDefaultPair) {
    UISizeFactorTable table;
    table[QStringLiteral("2560x1440")][125] = UISizeFactor(1.2, 11);
    screenAvailableRect = QRect(0, 0, 2560, 1400);
    screenScalePercent = 125;
    auto found = ScreenScaler::instance()->findUISizeFactorValue(table);
    EXPECT_EQ(found.first, QStringLiteral("2560x1440x125"));
    EXPECT_EQ(found.second, UISizeFactor(1.2, 11));
    screenScalePercent = 150; // the class is there, the percent is not
    found = ScreenScaler::instance()->findUISizeFactorValue(table);
    EXPECT_EQ(found.first, QStringLiteral("2560x1440x150"));
    EXPECT_EQ(found.second, UISizeFactor(1.0, -1.0));
    screenAvailableRect = QRect(0, 0, 1920, 1080); // no such class
    EXPECT_EQ(ScreenScaler::instance()->findUISizeFactorValue(table).second,
              UISizeFactor(1.0, -1.0));
}

// With no screen in RunEnv, updateScaleFactor leaves the factor exactly as earlier tests set it.
TEST(ScreenScalerFactor, NoScreenKeepsTheFactor) {
    RunEnv::screen = nullptr;
    const double before = ScreenScaler::instance()->getScaleFactor();
    ScreenScaler::instance()->updateScaleFactor();
    EXPECT_EQ(ScreenScaler::instance()->getScaleFactor(), before);
}

namespace {

/// A small form: a fixed-size button with an icon, a label, an editor named "teText".
struct Form {
    // Sizes are set before the root is shown, so the scaler sees 40x30, 100x20 and 80x20; the
    // spacer is layout item 2 at 20x10, with spacing 6 and margins 4.
    Form() {
        root.setObjectName(QStringLiteral("root"));
        root.resize(400, 200);
        auto* layout = new QHBoxLayout(&root);
        layout->setSpacing(6);
        layout->setContentsMargins(4, 4, 4, 4);
        fixed = new QPushButton(&root);
        fixed->setObjectName(QStringLiteral("fixed"));
        fixed->setFixedSize(40, 30);
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        fixed->setIcon(QIcon(icon));
        fixed->setIconSize(QSize(16, 16));
        text = new QLabel(QStringLiteral("t"), &root);
        text->setObjectName(QStringLiteral("teText"));
        plain = new QLabel(QStringLiteral("p"), &root);
        plain->setObjectName(QStringLiteral("plain"));
        layout->addWidget(fixed);
        layout->addWidget(text);
        layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Minimum));
        layout->addWidget(plain);
        text->resize(100, 20);
        plain->resize(80, 20);
    }
    QWidget root;
    QPushButton* fixed;
    QLabel* text;
    QLabel* plain;
};

} // namespace

// The first pass scales sizes by the first factor (80x20 to 120x30, the fixed 40x30 to 60x45, its
// 16x16 icon to 24x24) and sets fonts to 12 points, teText two under. The pass at 1.0 with -1
// restores the saved sizes but leaves fonts alone, so plain keeps 12 points.
TEST(ScreenScalerScaling, FactorOneRestoresAndFontsFollowThePointSize) {
    Form f;
    ScreenScaler* s = ScreenScaler::instance();
    s->saveOriginalSizes(&f.root);
    s->scaleWidget(&f.root, 1.5f, 1.5f, 12, false, QString());
    EXPECT_EQ(f.plain->size(), QSize(120, 30));
    EXPECT_EQ(f.plain->font().pointSize(), 12);
    EXPECT_EQ(f.text->font().pointSize(), 10) << "teText is two points smaller";
    EXPECT_EQ(f.fixed->size(), QSize(60, 45)) << "fixed sizes rescale from the saved ones";
    EXPECT_EQ(f.fixed->iconSize(), QSize(24, 24));

    const int points = f.plain->font().pointSize();
    s->scaleWidget(&f.root, 1.0f, 1.0f, -1, false, QString());
    EXPECT_EQ(f.plain->size(), QSize(80, 20));
    EXPECT_EQ(f.fixed->size(), QSize(40, 30));
    EXPECT_EQ(f.plain->font().pointSize(), points);
}

namespace {

QStringList qtWarnings() {
    return testsupport::LogCapture::QtMessages::lines();
}

} // namespace

// Point-sized fonts scale their points and report -1 pixels; pixel-sized fonts scale their pixels
// with rounding, 13 at 0.5 giving 7 and 12 at 0.01 held at 1, and report -1 points. The capture
// watches for Qt's warning about setting a point size of -1 on a pixel-sized font.
TEST(ScreenScalerFont, PointSizesScaleAndPixelSizesScaleTheirPixels) {
    struct Case {
        const char* name;
        double points; // -1: sized in pixels
        int pixels;
        double factor;
        double scaledPoints;
        int scaledPixels;
    };
    const Case cases[] = {
        {"points", 10, -1, 1.5, 15, -1},      {"points down", 12, -1, 0.5, 6, -1},
        {"pixels", -1, 12, 1.5, -1, 18},      {"pixels down", -1, 12, 0.8333333, -1, 10},
        {"pixels round", -1, 13, 0.5, -1, 7}, {"never below a pixel", -1, 12, 0.01, -1, 1},
    };
    auto warnings = std::make_unique<testsupport::LogCapture::QtMessages>(
        std::initializer_list<QtMsgType>{QtWarningMsg});
    for (const Case& c : cases) {
        QFont font;
        if (c.pixels > 0)
            font.setPixelSize(c.pixels);
        else
            font.setPointSizeF(c.points);
        const QFont scaled = ScreenScaler::scaledFont(font, c.factor);
        EXPECT_DOUBLE_EQ(scaled.pointSizeF(), c.scaledPoints) << c.name;
        EXPECT_EQ(scaled.pixelSize(), c.scaledPixels) << c.name;
    }

    // A widget whose font is sized in pixels, scaled with its own font.
    Form f;
    QFont pixelFont = f.plain->font();
    pixelFont.setPixelSize(12);
    f.plain->setFont(pixelFont);
    // Sizes stay at 1.0 while the second factor, 0.8333333, turns 12 pixels into 10, so widget
    // fonts follow the second factor.
    ScreenScaler::instance()->scaleWidget(&f.root, 1.0f, 0.8333333f, -1, false, QString());
    EXPECT_EQ(f.plain->font().pixelSize(), 10);
    warnings.reset();
    EXPECT_TRUE(qtWarnings().filter(QStringLiteral("setPointSizeF")).isEmpty())
        << qtWarnings().join('\n').toStdString();
}

// True in the fifth argument leaves fixed-size widgets and their icons alone; others still scale
// both ways by the first factor, 80x20 at 2.0 and 1.0 giving 160x40.
TEST(ScreenScalerScaling, SkippingFixedSizesAndClampingIcons) {
    Form f;
    ScreenScaler* s = ScreenScaler::instance();
    s->scaleWidget(&f.root, 2.0f, 1.0f, -1, true, QString());
    EXPECT_EQ(f.fixed->size(), QSize(40, 30)) << "skipped";
    EXPECT_EQ(f.fixed->iconSize(), QSize(16, 16));
    EXPECT_EQ(f.plain->size(), QSize(160, 40));

    // Back to 1.0 so the button starts at 40x30; at 1.5 a 40x40 icon would be 60x60, bigger than
    // the 60x45 button, so it is held 10 pixels inside it at 50x35.
    s->scaleWidget(&f.root, 1.0f, 1.0f, -1, false, QString());
    f.fixed->setIconSize(QSize(40, 40));
    s->scaleWidget(&f.root, 1.5f, 1.0f, -1, false, QString());
    EXPECT_EQ(f.fixed->size(), QSize(60, 45));
    EXPECT_EQ(f.fixed->iconSize(), QSize(50, 35)) << "the button less 10";
}

// Excluded names arrive as one comma-separated string; a listed widget and every child of it keep
// their size, while the unnamed widget and its child double to 100x20.
TEST(ScreenScalerScaling, ExcludedNamesAndTheirDescendants) {
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("WebWinTopRightPanel"));
    auto* inPanel = new QLabel(QStringLiteral("x"), panel);
    auto* logo = new QLabel(QStringLiteral("logo"), &window);
    logo->setObjectName(QStringLiteral("lbLogo"));
    auto* unnamed = new QWidget(&window); // no name: it excludes nothing below it
    auto* belowUnnamed = new QLabel(QStringLiteral("y"), unnamed);
    for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(inPanel),
                       static_cast<QWidget*>(logo), unnamed, static_cast<QWidget*>(belowUnnamed)})
        w->resize(50, 10);
    ScreenScaler::instance()->scaleWidget(&window, 2.0f, 1.0f, -1, false,
                                          QStringLiteral("WebWinTopRightPanel,lbLogo"));
    EXPECT_EQ(logo->size(), QSize(50, 10));
    EXPECT_EQ(inPanel->size(), QSize(50, 10));
    EXPECT_EQ(unnamed->size(), QSize(100, 20));
    EXPECT_EQ(belowUnnamed->size(), QSize(100, 20));
}

// A never-shown widget is recorded, not resized. Three applyScale passes at 2.0 end where one
// would (spacer 20x10 to 40x20, spacing 6 to 12, margins 4 to 8, root 400x200 to 800x400), so each
// pass scales the held originals, not the current sizes.
TEST(ScreenScalerApply, HiddenWidgetsStayAndSpacersDoNotCompound) {
    Form f;
    f.root.show();
    ScreenScaler* s = ScreenScaler::instance();
    QWidget hidden;
    hidden.resize(30, 30);
    s->rescaleWidget(&hidden, 2.0);
    EXPECT_EQ(hidden.size(), QSize(30, 30)) << "hidden: saved, not changed";

    s->rescaleWidget(&f.root, 1.0);
    QSpacerItem* spacer = f.root.layout()->itemAt(2)->spacerItem();
    ASSERT_NE(spacer, nullptr);
    for (int pass = 0; pass < 3; ++pass)
        s->applyScale(&f.root, 2.0);
    EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
    EXPECT_EQ(f.root.layout()->spacing(), 12);
    EXPECT_EQ(f.root.layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(f.root.size(), QSize(800, 400));
}

// saveOriginalSizes records the root, its three children and the root's layout; destroying the
// form removes those records and the root's applied size key.
TEST(ScreenScalerApply, ADestroyedWidgetLeavesTheHashes) {
    ScreenScaler* s = ScreenScaler::instance();
    const int widgets = s->savedWidgetCount();
    const int layouts = s->savedLayoutCount();
    {
        Form f;
        s->saveOriginalSizes(&f.root);
        s->m_appliedSizeKeys[&f.root] = QStringLiteral("1920x1080x100");
        EXPECT_EQ(s->savedWidgetCount(), widgets + 4);
        EXPECT_EQ(s->savedLayoutCount(), layouts + 1);
    }
    EXPECT_EQ(s->savedWidgetCount(), widgets);
    EXPECT_EQ(s->savedLayoutCount(), layouts);
    EXPECT_TRUE(s->m_appliedSizeKeys.isEmpty());
}

TEST(ScreenScalerIcon, ScaledByTheFactorOrEmpty) {
    EXPECT_TRUE(ScreenScaler::instance()->scaledIcon(QStringLiteral(":/missing.png")).isNull());
    EXPECT_FALSE(ScreenScaler::instance()
                     ->scaledIcon(QStringLiteral(":/resource/image/status/usb.png"))
                     .isNull());
}
