/*
 * Tests the pure pixel helpers behind the overlay's magnifier and spotlight: the source size
 * derived from a view size and zoom ratio, a rectangle centred on the cursor, copying that
 * rectangle out of a screen picture with outside places marked, zooming the copy, and the dim
 * layer with a clear disc. Most cases read from a synthetic picture whose pixels hold their own
 * coordinates, so an expected colour shows exactly which place was copied.
 */
#include "form/floating/OverlayPixels.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace OverlayPixels;

/// 100 × 100, every pixel telling its own place: red x, green y, blue 200.
QImage synthetic() {
    // With 100 × 100 pixels every coordinate fits a colour channel, so red and green give x and y
    // exactly.
    QImage image(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, qRgb(x, y, 200));
    return image;
}

// Each side is divided by the ratio and truncated: 266 / 2 = 133, 200 / 3 = 66.7 → 66, 301 / 1.5 =
// 200.7 → 200, and a ratio below one enlarges, 600 / 0.5 = 1200.
TEST(OverlayPixelsTest, SourceSizeTruncatesTowardZero) {
    EXPECT_EQ(magnifierSourceSize(QSize(600, 400), 2.0), QSize(300, 200));
    EXPECT_EQ(magnifierSourceSize(QSize(400, 266), 2.0), QSize(200, 133));
    EXPECT_EQ(magnifierSourceSize(QSize(300, 200), 3.0), QSize(100, 66));
    EXPECT_EQ(magnifierSourceSize(QSize(301, 201), 1.5), QSize(200, 134));
    EXPECT_EQ(magnifierSourceSize(QSize(600, 400), 0.5), QSize(1200, 800));
}

TEST(OverlayPixelsTest, RatioFromABadRecordGivesNoSourceInsteadOfAHugeOne) {
    // A hand-edited record: none of these may reach a conversion to int or an allocation.
    for (double ratio : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e-9, 0.01}) {
        // Small positive ratios are rejected too: 1e-9 would give 6e11, far past int, and even
        // 0.01 would ask for 60000 × 40000.
        EXPECT_EQ(magnifierSourceSize(QSize(600, 400), ratio), QSize(0, 0)) << ratio;
    }
    EXPECT_TRUE(
        magnifierZoom(magnifierSource(synthetic(), QPoint(0, 0), QSize(0, 0)), 600, std::nan(""))
            .isNull());
}

// The origin is the centre minus half the size, halves truncated: 21 / 2 = 10 and 11 / 2 = 5 give
// (40, 45), and (3, 2) minus (15, 10) gives (-12, -8).
TEST(OverlayPixelsTest, CentredOriginHalvesTowardZero) {
    EXPECT_EQ(centredOrigin(QPoint(50, 50), QSize(21, 11)), QPoint(40, 45));
    EXPECT_EQ(centredOrigin(QPoint(3, 2), QSize(30, 20)), QPoint(-12, -8));
    EXPECT_EQ(centredOrigin(QPoint(0, 0), QSize(1, 1)), QPoint(0, 0));
}

TEST(OverlayPixelsTest, SourceCopiesInsideAndMarksOutside) {
    // A 32-bit and a 24-bit input must both come back as RGB888.
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        const QImage picture = synthetic().convertToFormat(format);
        // Near the left and top edges: the first 12 columns and 8 rows lie outside.
        const QPoint origin = centredOrigin(QPoint(3, 2), QSize(30, 20));
        // With origin (-12, -8), column c and row r of the part show picture place (c - 12, r -
        // 8), so any column below 12 or row below 8 lies outside.
        const QImage part = magnifierSource(picture, origin, QSize(30, 20));
        ASSERT_EQ(part.size(), QSize(30, 20));
        EXPECT_EQ(part.format(), QImage::Format_RGB888);
        // Outside places read (0, 0, 2), which no synthetic pixel can equal because all of them
        // have blue 200.
        EXPECT_EQ(part.pixel(0, 0), qRgb(0, 0, 2));
        EXPECT_EQ(part.pixel(11, 19), qRgb(0, 0, 2));
        EXPECT_EQ(part.pixel(29, 7), qRgb(0, 0, 2));
        // Column 12, row 8 maps to picture (0, 0), and column 29, row 19 to (17, 11).
        EXPECT_EQ(part.pixel(12, 8), qRgb(0, 0, 200));
        EXPECT_EQ(part.pixel(29, 19), qRgb(17, 11, 200));
        // Raw bytes of an outside place: 0, 0, 2.
        EXPECT_EQ(part.constScanLine(0)[2], 2);

        // Past the right and bottom edges.
        const QImage corner = magnifierSource(picture, QPoint(90, 95), QSize(20, 10));
        // From origin (90, 95), column 9 and row 4 reach the last picture pixel (99, 99); one step
        // further in either direction is outside.
        EXPECT_EQ(corner.pixel(9, 4), qRgb(99, 99, 200));
        EXPECT_EQ(corner.pixel(10, 4), qRgb(0, 0, 2));
        EXPECT_EQ(corner.pixel(9, 5), qRgb(0, 0, 2));

        // Wholly outside.
        const QImage away = magnifierSource(picture, QPoint(-50, -50), QSize(10, 10));
        EXPECT_EQ(away.pixel(9, 9), qRgb(0, 0, 2));
    }
}

// A zero width or height yields a null image, not an empty allocation.
TEST(OverlayPixelsTest, SourceOfNoAreaIsNull) {
    EXPECT_TRUE(magnifierSource(synthetic(), QPoint(0, 0), QSize(0, 0)).isNull());
    EXPECT_TRUE(magnifierSource(synthetic(), QPoint(0, 0), QSize(5, 0)).isNull());
}

TEST(OverlayPixelsTest, ZoomScalesUnlessTheRatioIsExactlyOne) {
    // The part covers picture columns 10 to 49 and rows 10 to 39.
    const QImage part = magnifierSource(synthetic(), QPoint(10, 10), QSize(40, 30));
    const QImage same = magnifierZoom(part, 40, 1.0);
    EXPECT_EQ(same.size(), QSize(40, 30));
    EXPECT_EQ(same, part);
    const QImage zoomed = magnifierZoom(part, 80, 2.0);
    EXPECT_EQ(zoomed.size(), QSize(80, 60));
    // The middle of the zoomed view shows the middle of the source.
    EXPECT_NEAR(qRed(zoomed.pixel(40, 30)), 30, 1);
    EXPECT_NEAR(qGreen(zoomed.pixel(40, 30)), 25, 1);
    const QImage nearOne = magnifierZoom(part, 41, 1.0 - 1e-9);
    EXPECT_EQ(nearOne.width(), 41);
}

TEST(OverlayPixelsTest, SpotlightIsClearInsideTheRadiusAndDimOutside) {
    QImage image = makeSpotlightImage(QSize(100, 100));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    drawSpotlight(image, QPoint(40, 60), 20);
    struct Case {
        QPoint at;
        int alpha;
    };
    // (55, 60) and (40, 43) lie 15 and 17 from the centre, inside radius 20; (62, 60) and (40, 37)
    // lie 22 and 23 away, outside.
    const Case cases[] = {
        {{40, 60}, 0},   {{55, 60}, 0},   {{40, 43}, 0},   {{0, 0}, 150},
        {{99, 99}, 150}, {{62, 60}, 150}, {{40, 37}, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qAlpha(image.pixel(c.at)), c.alpha) << c.at.x() << "," << c.at.y();
        if (c.alpha) {
            // Dim pixels carry no colour, only alpha.
            EXPECT_EQ(image.pixel(c.at) & 0xffffff, 0u);
        }
    }
    // The edge is antialiased: a pixel across the rim is neither clear nor fully dim.
    bool between = false;
    // Along row 53 the distance from (40, 60) is sqrt(dx² + 49) for dx 15 to 21, about 16.6 to
    // 22.1, so the row crosses the rim.
    for (int x = 55; x < 62; ++x) {
        const int a = qAlpha(image.pixel(x, 60 - 7));
        between = between || (a > 0 && a < 150);
    }
    EXPECT_TRUE(between);

    // A redraw elsewhere refills everything first.
    drawSpotlight(image, QPoint(80, 20), 10);
    EXPECT_EQ(qAlpha(image.pixel(40, 60)), 150);
    EXPECT_EQ(qAlpha(image.pixel(80, 20)), 0);
}

} // namespace
