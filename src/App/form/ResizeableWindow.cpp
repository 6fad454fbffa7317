/*
 * Implements a frameless main window that moves and resizes itself with the left mouse button.
 * Hovering without a button calls `hitTest` to find the edges under the pointer and sets the
 * matching cursor, and stores them in `m_edgeFlags`. A press records where the pointer grabbed the
 * frame. The first move of a drag offers the drag to the window manager once. If the window
 * manager refuses, later moves either move the window or apply `resizedGeometry` to the edges
 * found while hovering. The release clears the drag state.
 */
#include "form/ResizeableWindow.h"

#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

ResizeableWindow::ResizeableWindow(QWidget* parent) : QMainWindow(parent) {}

// Distances are absolute, so points up to `edgeWidth - 1` pixels outside the frame also count.
// With left 100, right 499 and width 4, x = 102 gives LeftEdge, x = 496 gives RightEdge, and x =
// 96 gives neither. Top is tested before bottom and left before right, so a frame narrower than
// two edge widths reports only the top or left side.
int ResizeableWindow::hitTest(const QPoint& global, const QRect& frame, int edgeWidth) {
    const int dl = std::abs(global.x() - frame.left());
    const int dr = std::abs(global.x() - frame.right());
    const int dt = std::abs(global.y() - frame.top());
    const int db = std::abs(global.y() - frame.bottom());
    const auto horizontal = [&](int vertical) {
        if (dl < edgeWidth)
            return vertical | LeftEdge;
        if (dr < edgeWidth)
            return vertical | RightEdge;
        return vertical;
    };
    if (dt < edgeWidth)
        return horizontal(TopEdge);
    if (db < edgeWidth)
        return horizontal(BottomEdge);
    return horizontal(NoEdge);
}

Qt::CursorShape ResizeableWindow::cursorFor(int edgeFlags) {
    // Only the eight combinations that `hitTest` can produce are mapped. Any other value, such as
    // TopEdge | BottomEdge or NoEdge, gets the arrow cursor.
    switch (edgeFlags) {
    case TopEdge | LeftEdge:
    case BottomEdge | RightEdge:
        return Qt::SizeFDiagCursor;
    case TopEdge | RightEdge:
    case BottomEdge | LeftEdge:
        return Qt::SizeBDiagCursor;
    case TopEdge:
    case BottomEdge:
        return Qt::SizeVerCursor;
    case LeftEdge:
    case RightEdge:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

namespace {

// One axis of a resize: the near edge (top or left) or the far edge (bottom or right) follows
// the pointer coordinate, within the sizes the window allows.
void dragEdge(int& nearEdge, int& farEdge, bool moveNear, int c, int minimum, int maximum) {
    // QRect edges are inclusive, so a frame from 100 to 499 has size 400.
    const int size = farEdge - nearEdge + 1;
    if (moveNear) {
        // At the minimum size, a pointer at or inside the near edge would shrink the window
        // further. At the maximum size, a pointer at or outside it would grow the window. Either
        // way the edge stays put.
        if (size == minimum && c >= nearEdge)
            return;
        if (size == maximum && c <= nearEdge)
            return;
        // Clamping here keeps the far edge where it is: left to Qt, the size would be clamped
        // with the near edge fixed and the window would walk.
        nearEdge = std::clamp(c, farEdge + 1 - maximum, farEdge + 1 - std::max(minimum, 1));
    } else {
        if (size == minimum && c <= farEdge)
            return;
        if (size == maximum && c >= farEdge)
            return;
        // With near = 100, minimum 200 and maximum 600, the far edge is held between 299 and 699.
        // `std::max(minimum, 1)` keeps the size at least one pixel when no minimum is set.
        farEdge = std::clamp(c, nearEdge - 1 + std::max(minimum, 1), nearEdge - 1 + maximum);
    }
}

} // namespace

// Each axis is handled only when one of its flags is set. The top or left flag makes the near edge
// follow the pointer; otherwise the far edge follows it. Example: far = 499, minimum 200, maximum
// 600, pointer y = 350 with TopEdge: the top is clamped into [-100, 300], becomes 300, and the
// height is 200.
QRect ResizeableWindow::resizedGeometry(const QRect& frame, int edgeFlags, const QPoint& global,
                                        const QSize& minimum, const QSize& maximum) {
    int top = frame.top();
    int bottom = frame.bottom();
    int left = frame.left();
    int right = frame.right();
    if (edgeFlags & (TopEdge | BottomEdge))
        dragEdge(top, bottom, edgeFlags & TopEdge, global.y(), minimum.height(), maximum.height());
    if (edgeFlags & (LeftEdge | RightEdge))
        dragEdge(left, right, edgeFlags & LeftEdge, global.x(), minimum.width(), maximum.width());
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void ResizeableWindow::updateEdges(const QPoint& global) {
    m_edgeFlags = hitTest(global, frameGeometry(), m_edgeWidth);
    // The widget's existing cursor is kept and only its shape is swapped.
    QCursor shaped = cursor();
    shaped.setShape(cursorFor(m_edgeFlags));
    setCursor(shaped);
}

bool ResizeableWindow::startSystemDrag(int edgeFlags) {
    // Without a native window there is nothing to hand over, and the caller falls back to its own
    // move or resize.
    QWindow* handle = windowHandle();
    if (!handle)
        return false;
    if (edgeFlags == NoEdge)
        return handle->startSystemMove();
    // Translates the class's own edge bits into Qt's edge flags, one bit at a time.
    Qt::Edges edges;
    if (edgeFlags & TopEdge)
        edges |= Qt::TopEdge;
    if (edgeFlags & BottomEdge)
        edges |= Qt::BottomEdge;
    if (edgeFlags & LeftEdge)
        edges |= Qt::LeftEdge;
    if (edgeFlags & RightEdge)
        edges |= Qt::RightEdge;
    return handle->startSystemResize(edges);
}

void ResizeableWindow::mousePressEvent(QMouseEvent* event) {
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    // The offset of the pointer from the frame's top-left keeps the grabbed point under the
    // pointer. With the frame at (100, 50) and a press at (130, 60), the offset is (30, 10), and a
    // later pointer at (200, 100) moves the window to (170, 90). The edges come from the last
    // hover, not from this press.
    const QPoint offset = event->globalPos() - frameGeometry().topLeft();
    m_dragX = offset.x();
    m_dragY = offset.y();
    m_dragStarted = true;
    m_systemDrag = false;
}

void ResizeableWindow::mouseMoveEvent(QMouseEvent* event) {
    event->ignore();
    // A move without the left button is a hover: it only refreshes the edge flags and the cursor.
    if (!(event->buttons() & Qt::LeftButton)) {
        updateEdges(event->globalPos());
        return;
    }
    // Only the first move after a press asks the window manager. While it owns the drag, the
    // remaining moves are left to it.
    if (m_dragStarted) {
        m_dragStarted = false;
        m_systemDrag = startSystemDrag(m_edgeFlags);
    }
    if (m_systemDrag)
        return;
    if (m_edgeFlags == NoEdge) {
        move(event->globalPos() - QPoint(m_dragX, m_dragY));
        return;
    }
    // The resize starts from the current frame every time, so each move applies the pointer's
    // absolute position rather than a delta.
    setGeometry(resizedGeometry(frameGeometry(), m_edgeFlags, event->globalPos(), minimumSize(),
                                maximumSize()));
}

void ResizeableWindow::mouseReleaseEvent(QMouseEvent* event) {
    event->ignore();
    // After a resize the pointer may no longer be over an edge, so the flags and cursor are
    // recomputed. After a plain move they are left as they were.
    m_dragStarted = false;
    m_systemDrag = false;
    if (m_edgeFlags != NoEdge)
        updateEdges(event->globalPos());
}
