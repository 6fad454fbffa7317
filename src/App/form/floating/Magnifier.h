#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

/// The overlay's window under the cursor: an enlarged part of a still screen picture
/// (mode 1) or the coloured disc of the electronic cursor (mode 2).
class Magnifier : public QWidget {
    Q_OBJECT
public:
    Magnifier();
    ~Magnifier() override;

    void setMode(int mode);
    void setRadius(int radius);
    /// The disc colour, parsed from a colour name.
    void setColor(const QString& color);
    /// The zoom ratio; the source size follows.
    void setRatio(double ratio);
    /// The window size in magnifier mode; the source size follows.
    void setViewSize(int w, int h);
    /// The screen the picture belongs to: its geometry's top-left is the origin of all places.
    void setScreen(const QRect& geometry, const QImage& picture);
    /// Mode 1: the given size; any other mode: a square of twice the radius.
    void setFixedSize(const QSize& size);
    /// Places the window at the cursor and, in mode 1, rebuilds the zoomed picture.
    void followCursor(const QPoint& point);

    int mode() const { return m_mode; }
    QSize viewSize() const { return QSize(m_viewWidth, m_viewHeight); }
    QSize sourceSize() const { return QSize(m_sourceWidth, m_sourceHeight); }
    QRect screenRect() const { return m_screenRect; }
    const QImage& zoomedPicture() const { return m_zoomed; }
    bool zoomReady() const { return m_zoomReady; }
    /// How many zoomed pictures were built: an unmoved cursor builds none.
    int zoomFrames() const { return m_zoomFrames; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_lastPoint;
    QRect m_screenRect;
    QImage m_screenPicture;
    int m_viewWidth = 400;
    int m_viewHeight = 300;
    int m_sourceWidth = 200;
    int m_sourceHeight = 150;
    int m_radius = 100;
    QColor m_color = Qt::red;
    double m_ratio = 2.0;
    int m_mode = 1;
    QImage m_zoomed{400, 300, QImage::Format_RGB888};
    bool m_zoomReady = false;
    int m_zoomFrames = 0;
};
