/*
 * Checks how WindowSizing turns a device pixel ratio and a screen width into sizes. The static
 * helpers pick a style sheet, a bar height and a logo side. An instance keeps the current screen,
 * and each `setScreen` call updates both scale factors and every size derived from them. Further
 * cases cover the size-factor table, which builds only once, and the fitting of a window to four
 * fifths of the available area. The last case checks a screen-change counter shared by the whole
 * program.
 */
#include "form/WindowSizing.h"

#include <gtest/gtest.h>

namespace {

// A width above 3000 selects the large sheet at any ratio. Otherwise a ratio above 1.5 selects the
// zoom sheet. The bar height is base × UI factor ÷ ratio, for example 60 × 1.0 ÷ 1.25 = 48. The
// logo side is 42 ÷ ratio truncated, so 42 ÷ 1.25 = 33.6 gives 33.
TEST(WindowSizing, StyleSheetBarHeightAndLogoFollowTheScreen) {
    const struct {
        double ratio;
        int width;
        const char* css;
    } sheets[] = {
        {1.0, 3000, ":/customization.css"},        {1.5, 3000, ":/customization.css"},
        {1.51, 3000, ":/customization_zoom.css"},  {1.0, 3001, ":/customization_large.css"},
        {1.51, 3001, ":/customization_large.css"},
    };
    for (const auto& s : sheets)
        EXPECT_EQ(WindowSizing::styleSheetFor(s.ratio, s.width), s.css)
            << s.ratio << " " << s.width;
    EXPECT_EQ(WindowSizing::barHeightFor(60, 1.0, 1.25), 48);
    EXPECT_EQ(WindowSizing::barHeightFor(60, 2.0, 2.0), 60);
    EXPECT_EQ(WindowSizing::barHeightFor(60, 1.0, 1.5), 40);
    EXPECT_EQ(WindowSizing::logoSideFor(1.0), 42);
    EXPECT_EQ(WindowSizing::logoSideFor(1.25), 33);
}

TEST(WindowSizing, AScreenSetsBothFactorsAndTheSizesThatFollow) {
    struct Case {
        double ratio;
        int width;
        bool ratioChanged;
        double ui;
        const char* css;
        int bar;
        QSize logo;
        QSize titleLogo; // from 50 x 20
        int glyph;
    };
    // In order: each row starts from the screen of the row before.
    const Case cases[] = {
        {1.0, 1920, false, 1.0, ":/customization.css", 60, {42, 42}, {50, 20}, 18},
        {1.25, 1920, true, 1.0, ":/customization.css", 48, {33, 33}, {50, 20}, 18},
        {2.0, 1920, true, 1.0, ":/customization_zoom.css", 30, {21, 21}, {50, 20}, 9},
        {2.0, 3840, false, 2.0, ":/customization_large.css", 60, {42, 42}, {100, 40}, 36},
        {1.0, 3001, true, 2.0, ":/customization_large.css", 120, {84, 84}, {100, 40}, 36},
        {1.0, 3000, false, 1.0, ":/customization.css", 60, {42, 42}, {50, 20}, 18},
    };
    WindowSizing sizing;
    EXPECT_EQ(sizing.uiScaleFactor(), 1.0);
    EXPECT_EQ(sizing.scaleFactor(), 1.0);
    EXPECT_EQ(sizing.barBaseHeight(), 60);
    for (const Case& c : cases) {
        const std::string row = std::to_string(c.ratio) + " " + std::to_string(c.width);
        EXPECT_EQ(sizing.setScreen(c.ratio, c.width), c.ratioChanged) << row;
        EXPECT_EQ(sizing.scaleFactor(), c.ratio) << row;
        EXPECT_EQ(sizing.uiScaleFactor(), c.ui) << row;
        EXPECT_EQ(sizing.styleSheet(), QString::fromLatin1(c.css)) << row;
        EXPECT_EQ(sizing.barHeight(), c.bar) << row;
        EXPECT_EQ(sizing.logoSize(QSize(50, 20), false), c.logo) << row;
        EXPECT_EQ(sizing.logoSize(QSize(50, 20), true), c.titleLogo) << row;
        EXPECT_EQ(sizing.maximiseGlyphSize(), c.glyph) << row;
    }
}

TEST(WindowSizing, TheTableHoldsItsRows) {
    WindowSizing sizing;
    // The table stays empty until built. Building twice still leaves 5 resolutions with 35 entries
    // in all, so a rebuild does not add rows.
    EXPECT_TRUE(sizing.sizeFactors().isEmpty());
    sizing.buildSizeFactors();
    sizing.buildSizeFactors();
    int rows = 0;
    for (const auto& row : sizing.sizeFactors())
        rows += row.size();
    EXPECT_EQ(rows, 35);
    EXPECT_EQ(sizing.sizeFactors().size(), 5);
    EXPECT_EQ(sizing.sizeFactors().value("2560x1440").value(175), qMakePair(1.2, 14.0));
    EXPECT_EQ(sizing.sizeFactors().value("1920x1080").value(100), qMakePair(1.0, -1.0));
    EXPECT_EQ(sizing.sizeFactors().value("3840x2160").value(350), qMakePair(2.3, 19.0));
}

// Each side is capped at four fifths of the available area on its own, so 1000 × 500 caps at 800 ×
// 400. A 801 × 300 window becomes 800 × 300, and a smaller window is never enlarged.
TEST(WindowSizing, AWindowOnlyShrinksToFourFifthsOfTheScreen) {
    const QRect available(0, 0, 1000, 500);
    const struct {
        QSize window;
        QSize fitted;
    } cases[] = {
        {{1000, 500}, {800, 400}}, {{801, 300}, {800, 300}}, {{800, 400}, {800, 400}},
        {{300, 401}, {300, 400}},  {{200, 100}, {200, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowSizing::fittedSize(c.window, available), c.fitted)
            << c.window.width() << "x" << c.window.height();
}

TEST(WindowSizing, ScreenChangesAreCountedForTheProgram) {
    // The count is shared by the whole program, so it is compared with the value read first. Each
    // call returns the new total.
    const int before = WindowSizing::screenChangeCount();
    EXPECT_EQ(WindowSizing::countScreenChange(), before + 1);
    EXPECT_EQ(WindowSizing::countScreenChange(), before + 2);
    EXPECT_EQ(WindowSizing::screenChangeCount(), before + 2);
}

} // namespace
