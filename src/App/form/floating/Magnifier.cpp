/*
 * Keeps a still screen picture and, for each cursor position, either rebuilds and paints an
 * enlarged cut of it (mode 1) or moves a coloured disc (mode 2). setScreen, setRatio and
 * setViewSize prepare the state that followCursor reads, and paintEvent draws whatever
 * followCursor last built.
 */
#include "form/floating/Magnifier.h"

#include "QsLog.h"
#include "form/floating/OverlayPixels.h"

#include <QPainter>

Magnifier::Magnifier() : QWidget(nullptr) {
    // Input passes through to the windows below: X11 has no per-pixel hit testing, and the
    // window must never take the focus from the presentation.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Matches the default 400 by 300 view size.
    QWidget::setFixedSize(400, 300);
}

Magnifier::~Magnifier() = default;

void Magnifier::setMode(int mode) {
    m_mode = mode;
}

void Magnifier::setRadius(int radius) {
    m_radius = radius;
}

void Magnifier::setColor(const QString& color) {
    m_color = QColor(color);
}

void Magnifier::setRatio(double ratio) {
    // A bad ratio is still stored: the source size then becomes 0 by 0, so the zoomed picture
    // comes out null and nothing is drawn.
    if (!OverlayPixels::isUsableRatio(ratio))
        QLOG_WARN() << "magnifier ratio is not a positive number, nothing is magnified:" << ratio;
    m_ratio = ratio;
    // At the default 400 by 300 view, ratio 2 gives a 200 by 150 source and ratio 3 gives 133 by
    // 100.
    const QSize source = OverlayPixels::magnifierSourceSize(viewSize(), ratio);
    m_sourceWidth = source.width();
    m_sourceHeight = source.height();
}

void Magnifier::setViewSize(int w, int h) {
    m_viewWidth = w;
    m_viewHeight = h;
    const QSize source = OverlayPixels::magnifierSourceSize(viewSize(), m_ratio);
    m_sourceWidth = source.width();
    m_sourceHeight = source.height();
}

void Magnifier::setScreen(const QRect& geometry, const QImage& picture) {
    m_screenRect = geometry;
    // One conversion per screen change, so each frame copies rows instead of pixels.
    m_screenPicture = picture.format() == QImage::Format_RGB888
                          ? picture
                          : picture.convertToFormat(QImage::Format_RGB888);
}

void Magnifier::setFixedSize(const QSize& size) {
    // In mode 2 the argument is ignored: radius 100 gives 200 by 200.
    if (m_mode == 1)
        QWidget::setFixedSize(size);
    else
        QWidget::setFixedSize(2 * m_radius, 2 * m_radius);
}

void Magnifier::followCursor(const QPoint& point) {
    // An unmoved cursor skips the rebuild, so zoomFrames counts only real moves.
    if (point == m_lastPoint)
        return;
    m_lastPoint = point;
    const QPoint rel = point - m_screenRect.topLeft();
    QPoint windowPos;
    if (m_mode == 2) {
        // Centres the disc of twice the radius on the cursor.
        windowPos = rel - QPoint(m_radius, m_radius);
    } else if (m_mode == 1) {
        m_zoomReady = false;
        // Both the source rectangle and the window are centred on the cursor, so the enlarged spot
        // sits under the pointer.
        const QSize source(m_sourceWidth, m_sourceHeight);
        const QImage part = OverlayPixels::magnifierSource(
            m_screenPicture, OverlayPixels::centredOrigin(rel, source), source);
        m_zoomed = OverlayPixels::magnifierZoom(part, m_viewWidth, m_ratio);
        windowPos = OverlayPixels::centredOrigin(rel, viewSize());
        m_zoomReady = true;
        ++m_zoomFrames;
    }
    // Places are relative to the screen picture, so the screen's top-left is added back; a mode
    // other than 1 or 2 leaves the window at that top-left.
    move(m_screenRect.topLeft() + windowPos);
    update();
    if (isHidden())
        show();
    raise();
}

// Leaves the event accepted, so it is not passed on.
void Magnifier::mouseMoveEvent(QMouseEvent*) {}

void Magnifier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_mode == 2) {
        painter.setBrush(QBrush(m_color, Qt::SolidPattern));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(0, 0, 2 * m_radius, 2 * m_radius);
    } else if (m_mode == 1 && m_zoomReady) {
        // Offset by one pixel so the picture sits inside the dark frame drawn next.
        painter.drawImage(1, 1, m_zoomed);
        painter.setPen(QColor(33, 33, 33, 255));
        painter.drawRect(0, 0, m_viewWidth - 2, m_viewHeight - 2);
        painter.setPen(Qt::NoPen);
    }
}
