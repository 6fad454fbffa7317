/*
 * Checks the BarVolume meter through its setters and bar geometry, and through the pixels of a
 * grabbed picture. The setter cases show that value and step limit each other: a value above the
 * step and a step below the value are both ignored. The geometry test fixes space, padding and
 * step so that each bar's rectangle can be worked out by hand. The paint tests sample each bar's
 * centre and compare it with the unlit grey and the green start of the gradient.
 */
#include "qui/control/BarVolume.h"

#include <QImage>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

/// The meter on a white ground, as a picture.
QImage picture(BarVolume& meter) {
    // A known white ground makes the unlit colour predictable, since unlit bars are drawn partly
    // transparent over it.
    QPalette palette = meter.palette();
    palette.setColor(QPalette::Window, Qt::white);
    meter.setPalette(palette);
    meter.setAutoFillBackground(true);
    return meter.grab().toImage();
}

// 0.4 × 167 + 0.6 × 255 = 219.8, so each channel is expected at 220, with a margin of 3 for
// rounding.
bool isUnlit(const QColor& c) {
    // 40 % of the bar grey (167) over white.
    return qAbs(c.red() - 220) <= 3 && qAbs(c.green() - 220) <= 3 && qAbs(c.blue() - 220) <= 3;
}

bool isLit(const QColor& c) {
    // Near the lower edge the gradient is still mostly its green start.
    return c.green() > 200 && c.blue() < 80 && c.red() < 200;
}

} // namespace

TEST(BarVolume, SettersKeepTheValueWithinTheStep) {
    struct Case {
        const char* label;
        int step;
        int value;
        int newValue;
        int newStep;
        int expectValue;
        int expectStep;
    };
    const Case cases[] = {
        {"a value above the step is ignored", 20, 0, 21, 20, 0, 20},
        {"a value up to the step is taken", 20, 0, 20, 20, 20, 20},
        {"a step below the value is ignored", 10, 8, 8, 5, 8, 10},
        {"a step at the value is taken", 10, 8, 8, 8, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BarVolume meter;
        meter.setStep(c.step);
        meter.setValue(c.value);
        meter.setValue(c.newValue);
        meter.setStep(c.newStep);
        EXPECT_EQ(meter.value(), c.expectValue);
        EXPECT_EQ(meter.step(), c.expectStep);
    }
    BarVolume meter;
    EXPECT_EQ(meter.sizeHint(), QSize(100, 300));
    EXPECT_EQ(meter.minimumSizeHint(), QSize(10, 30));
    EXPECT_EQ(meter.padding(), 3);
    EXPECT_EQ(meter.barColorStart(), QColor(85, 255, 0));
    EXPECT_TRUE(meter.setProperty("radius", QVariant(7)));
    EXPECT_EQ(meter.radius(), 7);
}

TEST(BarVolume, HorizontalBarsShareTheWidth) {
    BarVolume meter;
    meter.resize(100, 40);
    meter.setSpace(5);
    meter.setPadding(5);
    meter.setStep(10);
    // The padding leaves 90 pixels; nine gaps of 5 take 45, leaving 4.5 for each of the ten bars.
    // Bar 1 starts at 5 + 4.5 + 5 = 14.5, and bar 9 ends at 5 + 9 × 9.5 + 4.5 = 95.
    EXPECT_DOUBLE_EQ(meter.barRect(0).width(), 4.5);
    EXPECT_DOUBLE_EQ(meter.barRect(0).x(), 5.0);
    EXPECT_DOUBLE_EQ(meter.barRect(1).x(), 14.5);
    EXPECT_DOUBLE_EQ(meter.barRect(9).right(), 95.0);
    EXPECT_DOUBLE_EQ(meter.barRect(0).top(), 5.0);
    EXPECT_DOUBLE_EQ(meter.barRect(0).bottom(), 35.0);
}

TEST(BarVolume, AVerticalMeterLightsItsLowestBars) {
    BarVolume meter;
    // Vertical: bar 0 is at the top, so a value of 3 lights bars 7 to 9 at the bottom.
    meter.setFlag(false);
    meter.resize(60, 300);
    meter.setStep(10);
    meter.setValue(3);
    const QImage image = picture(meter);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const QPointF centre = meter.barRect(k).center();
        const QColor c = image.pixelColor(centre.toPoint());
        if (k >= 7)
            EXPECT_TRUE(isLit(c)) << c.name().toStdString();
        else
            EXPECT_TRUE(isUnlit(c)) << c.name().toStdString();
    }
    // Lit bars are counted from the lowest lit index: with 10 steps and a value of 3, the first
    // lit bar is bar 10 − 3 = 7.
    EXPECT_EQ(meter.litBarRect(0), meter.barRect(7));
}

TEST(BarVolume, WithValueZeroOnlyTheUnlitShapesShow) {
    BarVolume meter;
    meter.resize(300, 40);
    meter.setStep(20);
    const QImage image = picture(meter);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(isUnlit(image.pixelColor(meter.barRect(k).center().toPoint())));
    }
    // Pixel (1,1) lies inside the default padding of 3, where only the window fill shows.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white)) << "no background gradient";
}
