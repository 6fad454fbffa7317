#pragma once

#include <QMainWindow>

/// A frameless top-level window that a left-button drag moves and whose edges and corners a
/// drag resizes, with the matching cursor while the pointer is over an edge.
class ResizeableWindow : public QMainWindow {
    Q_OBJECT
public:
    /// Edge flags of a hit test; a corner combines one vertical and one horizontal bit.
    enum Edge { NoEdge = 0, TopEdge = 1, BottomEdge = 2, LeftEdge = 4, RightEdge = 8 };

    explicit ResizeableWindow(QWidget* parent = nullptr);

    /// The edges within `edgeWidth` pixels of the point (right and bottom inclusive).
    static int hitTest(const QPoint& global, const QRect& frame, int edgeWidth = 4);
    /// The cursor shown over the edges of a hit test.
    static Qt::CursorShape cursorFor(int edgeFlags);
    /// The geometry after the flagged edges were dragged to the point: a moving edge stops
    /// where the size reaches its minimum or maximum, and the opposite edge stays put.
    static QRect resizedGeometry(const QRect& frame, int edgeFlags, const QPoint& global,
                                 const QSize& minimum, const QSize& maximum);

    int edgeFlags() const { return m_edgeFlags; }
    int edgeWidth() const { return m_edgeWidth; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    /// Hands the drag to the window manager; false where it refuses (none runs, as under
    /// Xvfb, or the offscreen platform), and the window moves or resizes itself.
    virtual bool startSystemDrag(int edgeFlags);

private:
    void updateEdges(const QPoint& global);

    int m_dragX = 0;
    int m_dragY = 0;
    int m_edgeWidth = 4;
    int m_edgeFlags = 0;
    /// Set when the window manager took the current drag; cleared by the release.
    bool m_systemDrag = false;
    /// Set by a left press; the first move of the drag asks the window manager once.
    bool m_dragStarted = false;
};
