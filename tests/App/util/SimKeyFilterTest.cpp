/*
 * Tests two small UI helpers: a key event filter and two image routines. The filter test feeds
 * each key event straight to eventFilter and checks its return value, and counts the "Blocked" log
 * lines the event leaves behind. The image tests check a pixmap masked to a circle and an SVG file
 * rendered into a pixmap.
 */
#include "util/SimKeyFilter.h"
#include "support/LogCapture.h"
#include "util/ImageUtil.h"

#include <QDir>
#include <QKeyEvent>
#include <QTemporaryFile>
#include <QWidget>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

TEST(SimKeyFilterTest, SwallowsOnlyTheFirmwareChords) {
    // The three modifiers together form the chord; the cases below change one thing at a time: the
    // key, a missing Shift, an extra Keypad or Meta flag, or a release instead of a press.
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool swallowed;
    };
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Z, all, true},
        {QEvent::KeyPress, Qt::Key_A, all, true},
        {QEvent::KeyPress, Qt::Key_G, all, true},
        {QEvent::KeyPress, Qt::Key_U, all, false},
        {QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, false},
        {QEvent::KeyPress, Qt::Key_Z, all | Qt::KeypadModifier, false},
        {QEvent::KeyPress, Qt::Key_Z, all | Qt::MetaModifier, false},
        {QEvent::KeyRelease, Qt::Key_Z, all, false},
    };
    QWidget view;
    SimKeyFilter filter;
    view.installEventFilter(&filter);
    for (const Case& c : cases) {
        // The log is cleared for each case, so the count checked below belongs to that one event
        // only.
        LogCapture::instance().clear();
        QKeyEvent event(c.type, c.key, c.modifiers);
        // Calling eventFilter directly gives the filter's own verdict; installing the filter on
        // the view just gives it a real watched object.
        EXPECT_EQ(filter.eventFilter(&view, &event), c.swallowed)
            << "key " << c.key << " modifiers " << int(c.modifiers);
        EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("Blocked")).size(),
                  c.swallowed ? 1 : 0);
    }
}

TEST(ImageUtilTest, CircleMask) {
    EXPECT_TRUE(circleMaskedPixmap(QPixmap(), 10).isNull());
    QPixmap red(10, 10);
    red.fill(Qt::red);
    EXPECT_TRUE(circleMaskedPixmap(red, 0).isNull());

    // With radius 20 the result is 40 by 40, so (20,20) is the centre and (20,2) lies 18 pixels
    // above it, inside the disc, while the corner is about 28 pixels away and transparent.
    const QImage disc = circleMaskedPixmap(red, 20).toImage();
    ASSERT_EQ(disc.size(), QSize(40, 40));
    EXPECT_EQ(qAlpha(disc.pixel(0, 0)), 0) << "corner outside the disc";
    EXPECT_EQ(disc.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(qAlpha(disc.pixel(20, 2)), 255) << "near the top edge centre is inside";
}

TEST(ImageUtilTest, SvgFillsTheWholeTarget) {
    QTemporaryFile svg(QDir::tempPath() + QStringLiteral("/XXXXXX.svg"));
    ASSERT_TRUE(svg.open());
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2">)"
              R"(<rect width="2" height="2" fill="#00ff00"/></svg>)");
    svg.close();
    // The 2 by 2 square SVG goes into a 16 by 8 target; if the aspect ratio were kept it would
    // fill only the middle 8 by 8 (x 4 to 12), so green at (1,1) and (14,6) shows it is stretched
    // over the whole target.
    QPixmap target(16, 8);
    target.fill(Qt::black);
    renderSvgToPixmap(&target, svg.fileName());
    const QImage image = target.toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(14, 6), QColor(Qt::green));
}

} // namespace
