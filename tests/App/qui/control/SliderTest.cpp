/*
 * Tests how a press on ChildQSlider picks a step, how CustomSliderEx maps steps to emitted values
 * and marks the current step in red, and how it refuses bad ranges. The colour test paints the
 * widget on white, grabs it and sorts the pixels into red and dark with the two helpers below,
 * counting them per step column.
 */
#include "support/LogCapture.h"

#include "qui/control/ChildQSlider.h"
#include "qui/control/CustomSliderEx.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Red needs a strong red channel with weak green and blue, and dark needs all three channels low,
// so pale antialiased edges count as neither.
bool isRed(const QColor& c) {
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

bool isDark(const QColor& c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

} // namespace

// Three steps across 300 pixels put the boundaries at 70, 170 and 270. A press past the right
// edge, as at 600, stays on the last step.
TEST(Slider, APressJumpsToTheNearestStep) {
    ChildQSlider slider;
    slider.setRange(0, 3);
    slider.resize(300, 30); // t = 100
    struct Case {
        int x;
        int expected;
    };
    const Case cases[] = {{0, 0},   {69, 0},  {70, 1},  {169, 1}, {170, 2},
                          {269, 2}, {270, 3}, {299, 3}, {600, 3}};
    for (const Case& c : cases) {
        // The value is first set away from the expected one, so a press that did nothing would
        // fail.
        slider.setValue(c.expected == 0 ? 3 : 0);
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 15));
        EXPECT_EQ(slider.value(), c.expected) << "x " << c.x;
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 15));
    }
    EXPECT_FALSE(slider.isSliderDown()) << "a press never starts a drag";
    EXPECT_EQ(slider.orientation(), Qt::Horizontal);
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksAbove);

    ChildQSlider narrow;
    narrow.setRange(0, 3);
    narrow.resize(2, 30);
    narrow.setValue(2);
    QTest::mousePress(&narrow, Qt::LeftButton, Qt::NoModifier, QPoint(1, 15));
    EXPECT_EQ(narrow.value(), 0) << "narrower than three pixels: step 0";
}

// Step 2 emits 1200, and a later move to step 1 emits 1200 as well. Back on step 2, only that mark
// is red and step 1's is black.
TEST(Slider, StepTwoEmits1200AndOnlyItsLabelIsRed) {
    CustomSliderEx widget;
    widget.resize(400, 120);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy spy(&widget, &CustomSliderEx::slotSetValue);
    widget.slider()->setValue(2);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1200);
    widget.slider()->setValue(1);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1200);
    widget.slider()->setValue(2);
    EXPECT_EQ(widget.marks().value(2).colour, QColor(Qt::red));
    EXPECT_EQ(widget.marks().value(1).colour, QColor(Qt::black));

    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
    const QImage image = widget.grab().toImage();
    // Each label starts at its step's position and is narrower than the gap to the next.
    auto column = [&widget](int i) { return widget.labelPosition(i).x(); };
    // The scanned band runs from 20 pixels above the label position's y to 4 below it. Each x is
    // assigned to the last step whose label position it has reached.
    const int top = widget.labelPosition(0).y() - 20;
    const int bottom = widget.labelPosition(0).y() + 4;
    int redInside = 0, redOutside = 0, darkLabels[4] = {0, 0, 0, 0};
    for (int y = qMax(0, top); y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int step = x < column(1) ? 0 : x < column(2) ? 1 : x < column(3) ? 2 : 3;
            if (isRed(c))
                (step == 2 ? redInside : redOutside) += 1;
            else if (isDark(c))
                darkLabels[step] += 1;
        }
    }
    EXPECT_GT(redInside, 0) << "the label of step 2 is red";
    EXPECT_EQ(redOutside, 0) << "no other label is red";
    EXPECT_GT(darkLabels[0], 0);
    EXPECT_GT(darkLabels[1], 0);
    EXPECT_GT(darkLabels[3], 0);
}

// Both (1, 5) and (0, 0) are refused with one warning each, and the maximum stays 3; (0, 5) is
// accepted.
TEST(Slider, TheRangeStartsAtZeroAndIsNeverEmpty) {
    testsupport::LogCapture::instance().clear();
    CustomSliderEx widget;
    widget.setSliderScaleRange(1, 5);
    widget.setSliderScaleRange(0, 0);
    EXPECT_EQ(widget.slider()->maximum(), 3);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("Failed to setSliderScaleRange: "), QsLogging::WarnLevel)
                  .size(),
              2);
    widget.setSliderScaleRange(0, 5);
    EXPECT_EQ(widget.slider()->maximum(), 5);

    // A range made empty behind its back paints no labels and does not crash.
    widget.slider()->setRange(0, 0);
    // Grabbing paints the widget once with the emptied range.
    widget.resize(200, 100);
    const QImage image = widget.grab().toImage();
    EXPECT_FALSE(image.isNull());
}
