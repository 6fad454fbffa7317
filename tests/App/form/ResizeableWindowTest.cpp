/*
 * Checks ResizeableWindow's pure geometry helpers and then its mouse handling on a shown frameless
 * window. Edge flags are top 1, bottom 2, left 4 and right 8, combined at corners: 5 top-left, 9
 * top-right, 6 bottom-left, 10 bottom-right. hitTest gives the flags for a point, cursorFor the
 * cursor for the flags, and resizedGeometry the frame after a drag, clamped to minimum and maximum
 * sizes. The window subclass makes the system drag fail, so moves and resizes go through the
 * window's own handling.
 */
#include "form/ResizeableWindow.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// QRect's right and bottom are inclusive: 100 + 400 - 1 = 499 and 100 + 300 - 1 = 399.
const QRect Frame(100, 100, 400, 300); // right 499, bottom 399

struct HitCase {
    QPoint point;
    int flags;
};

// The band is 4 pixels inside each edge: on the top, y 100 to 103 is in and 104 is out. At a
// corner both flags are OR-ed, and (104, 103) is past the left band, so it is top only.
TEST(ResizeableWindow, HitTestGrabsWithinFourPixelsOfEachEdgeAndCorner) {
    const HitCase cases[] = {
        {{300, 100}, 1}, {{300, 103}, 1},  {{300, 104}, 0}, // top
        {{300, 399}, 2}, {{300, 396}, 2},  {{300, 395}, 0}, // bottom
        {{100, 250}, 4}, {{103, 250}, 4},  {{104, 250}, 0}, // left
        {{499, 250}, 8}, {{496, 250}, 8},  {{495, 250}, 0}, // right
        {{103, 103}, 5}, {{104, 104}, 0},  {{104, 103}, 1}, // top-left
        {{496, 103}, 9}, {{495, 103}, 1},                   // top-right
        {{103, 396}, 6}, {{496, 396}, 10}, {{495, 395}, 0}, // bottom corners
        {{300, 250}, 0},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(ResizeableWindow::hitTest(c.point, Frame, 4), c.flags)
            << c.point.x() << "," << c.point.y();
}

// Top-left and bottom-right share the falling diagonal, and top-right and bottom-left the rising
// one.
TEST(ResizeableWindow, CursorFollowsTheEdges) {
    const std::pair<int, Qt::CursorShape> cases[] = {
        {5, Qt::SizeFDiagCursor}, {9, Qt::SizeBDiagCursor},  {1, Qt::SizeVerCursor},
        {6, Qt::SizeBDiagCursor}, {10, Qt::SizeFDiagCursor}, {2, Qt::SizeVerCursor},
        {4, Qt::SizeHorCursor},   {8, Qt::SizeHorCursor},    {0, Qt::ArrowCursor},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResizeableWindow::cursorFor(c.first), c.second) << c.first;
}

struct DragCase {
    const char* name;
    QRect frame;
    int flags;
    QPoint to;
    QRect expected;
};

// The edge opposite the dragged one stays put, and the size is clamped. Dragging the top to 450 on
// a frame whose bottom is 499 would leave a negative height, so it clamps to 300 and the top
// becomes 200. Beyond the maximum, width 800 and height 600 kept against right and bottom 499 give
// left 499 - 800 + 1 = -300 and top -100. Moving the bottom up to 600 gives height 600 - 100 + 1 =
// 501.
TEST(ResizeableWindow, DragsStayWithinTheSizesAndKeepTheOppositeEdge) {
    const QSize minimum(200, 300);
    const QSize maximum(800, 600);
    const DragCase cases[] = {
        {"top down at minimum height",
         QRect(100, 100, 400, 300),
         1,
         {300, 150},
         QRect(100, 100, 400, 300)},
        {"top up at minimum height",
         QRect(100, 100, 400, 300),
         1,
         {300, 50},
         QRect(100, 50, 400, 350)},
        {"bottom down at maximum height",
         QRect(100, 100, 400, 600),
         2,
         {300, 800},
         QRect(100, 100, 400, 600)},
        {"bottom up at maximum height",
         QRect(100, 100, 400, 600),
         2,
         {300, 600},
         QRect(100, 100, 400, 501)},
        {"bottom-right corner",
         QRect(100, 100, 400, 400),
         10,
         {549, 549},
         QRect(100, 100, 450, 450)},
        {"top across the minimum",
         QRect(100, 100, 400, 400),
         1,
         {300, 450},
         QRect(100, 200, 400, 300)},
        {"left across the minimum",
         QRect(100, 100, 400, 400),
         4,
         {480, 300},
         QRect(300, 100, 200, 400)},
        {"top-left beyond the maximum",
         QRect(100, 100, 400, 400),
         5,
         {-900, -900},
         QRect(-300, -100, 800, 600)},
    };
    for (const DragCase& c : cases)
        EXPECT_EQ(ResizeableWindow::resizedGeometry(c.frame, c.flags, c.to, minimum, maximum),
                  c.expected)
            << c.name;
}

// Counts requests for a system drag and refuses each one, which makes the window move itself.
class Window : public ResizeableWindow {
public:
    int systemDrags = 0;

protected:
    bool startSystemDrag(int) override {
        ++systemDrags;
        return false; // no window manager, as under Xvfb
    }
};

// The event carries the global point and its mapping into the window, the way the handlers read
// both.
void send(QWidget* window, QEvent::Type type, QPoint global, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, window->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// The press at (300, 250) asks once for a system drag. After the refusal, the move of (+50, +20)
// shifts the top-left from (100, 100) to (150, 120), keeping the grabbed point under the pointer.
TEST(ResizeableWindow, MouseDragsMoveKeepingTheGrabbedPointAndResizeFromTheHoveredEdge) {
    Window window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setMinimumSize(200, 150);
    window.setGeometry(100, 100, 400, 300);
    window.show();

    // Without mouse tracking a hover never arrives: no cursor change, drags only move.
    send(&window, QEvent::MouseMove, {499, 399}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.edgeFlags(), 0);
    window.setMouseTracking(true);

    // A drag away from the edges moves the window, the grabbed point stays under the pointer.
    send(&window, QEvent::MouseMove, {300, 250}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.edgeFlags(), 0);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    send(&window, QEvent::MouseButtonPress, {300, 250}, Qt::LeftButton, Qt::LeftButton);
    send(&window, QEvent::MouseMove, {350, 270}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(150, 120));
    send(&window, QEvent::MouseButtonRelease, {350, 270}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window.systemDrags, 1);

    // Hover on the bottom-right corner, then drag it.
    const QRect frame = window.frameGeometry();
    // One pixel inside the bottom-right corner lies within both the bottom and the right band, so
    // flags 10.
    const QPoint corner = frame.bottomRight() - QPoint(1, 1);
    send(&window, QEvent::MouseMove, corner, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.edgeFlags(), 10);
    EXPECT_EQ(window.cursor().shape(), Qt::SizeFDiagCursor);
    send(&window, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
    send(&window, QEvent::MouseMove, corner + QPoint(50, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.frameGeometry().topLeft(), frame.topLeft());
    EXPECT_EQ(window.frameGeometry().bottomRight(), corner + QPoint(50, 40));
    // The release tests the edges again: the pointer is now inside the new corner band.
    send(&window, QEvent::MouseButtonRelease, {300, 250}, Qt::LeftButton, Qt::NoButton);
    // At the release point (300, 250), well inside the enlarged frame, no edge is hit any more.
    EXPECT_EQ(window.edgeFlags(), 0);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

} // namespace
