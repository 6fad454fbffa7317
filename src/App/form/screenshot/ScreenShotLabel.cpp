/*
 * Paints a picture with red annotations on top. The mouse handlers collect point pairs into one
 * vector per shape, chosen by the current mode. `paintEvent` draws the picture, every stored item,
 * then the shape still being dragged. Text goes through a hidden child QTextEdit: `commitText`
 * stores its text with the editor's rectangle when the mode changes or a new text press starts. In
 * NoMode drags store nothing, so a `setXMode` call must come before any drawing.
 */
#include "form/screenshot/ScreenShotLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

ScreenShotLabel::ScreenShotLabel(QWidget* parent) : QLabel(parent), m_editor(new QTextEdit(this)) {
    setMouseTracking(true);
    m_editor->hide();
    m_editor->resize(60, 40);
    QPalette palette = m_editor->palette();
    // Alpha 0 makes the editor's base transparent, so the picture shows through while typing; the
    // red channel has no visible effect.
    const QColor transparent(255, 0, 0, 0);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, QBrush(transparent, Qt::SolidPattern));
    m_editor->setPalette(palette);
    m_editor->setStyleSheet(
        QStringLiteral("QTextEdit{ border: 1px solid #dadada; }QTextEdit{font-family:'Microsoft "
                       "YaHei'; font-size:14px;color:#ff0000;}"));
    connect(m_editor, &QTextEdit::textChanged, this, &ScreenShotLabel::ontextchanged);
}

ScreenShotLabel::~ScreenShotLabel() = default;

void ScreenShotLabel::setImage(const QImage& image) {
    m_image = image;
    // Collapses the in-progress shape to a point at the origin, so the new picture does not show a
    // leftover drag.
    m_start = QPoint(0, 0);
    m_end = QPoint(0, 0);
    update();
}

QImage ScreenShotLabel::grabImage() {
    return grab().toImage();
}

void ScreenShotLabel::commitText() {
    if (m_mode != TextMode)
        return;
    const QString text = m_editor->toPlainText();
    if (text.isEmpty())
        return;
    // The editor's geometry becomes the text's box, and `paintEvent` wraps the text inside it;
    // empty text is dropped.
    m_texts.append({text, m_editor->geometry()});
    update();
}

void ScreenShotLabel::setMode(Mode mode) {
    // `commitText` checks the current mode, so it must run before `m_mode` changes, or pending
    // text would be lost.
    commitText();
    m_mode = mode;
    m_editor->hide();
}

void ScreenShotLabel::setPenMode() {
    setMode(PenMode);
}
void ScreenShotLabel::setRectMode() {
    setMode(RectMode);
}
void ScreenShotLabel::setEllipseMode() {
    setMode(EllipseMode);
}
void ScreenShotLabel::setTextMode() {
    setMode(TextMode);
}
void ScreenShotLabel::setArrowMode() {
    setMode(ArrowMode);
}

void ScreenShotLabel::ontextchanged() {
    // Below 10 characters the width is 10 px per character plus 50 (3 characters give 80 × 40).
    // From 10 on it is 15 per character plus 20 (10 characters give 170), and the height follows
    // the document plus 10.
    const int n = m_editor->toPlainText().size();
    if (n < 10)
        m_editor->resize(n * 10 + 50, 40);
    else
        m_editor->resize(n * 15 + 20, int(m_editor->document()->size().height() + 10));
}

void ScreenShotLabel::mousePressEvent(QMouseEvent* event) {
    // Start and end are both set, so a press without a move yields a zero-size shape.
    m_start = m_end = event->pos();
    m_pressed = true;
    if (m_mode == TextMode) {
        // A new press in text mode first stores the previous text, then reuses the one editor at
        // the click.
        commitText();
        m_editor->move(event->pos());
        m_editor->show();
        m_editor->clear();
    }
}

void ScreenShotLabel::mouseMoveEvent(QMouseEvent* event) {
    if (m_mode != NoMode)
        setCursor(Qt::CrossCursor);
    if (!m_pressed)
        return;
    // Pen mode stores one short segment per move event and moves the start forward, so a freehand
    // stroke is a chain of segments.
    if (m_mode == PenMode) {
        m_end = event->pos();
        m_lines.append({m_start, m_end});
        m_start = m_end;
    } else if (m_mode == RectMode || m_mode == EllipseMode || m_mode == ArrowMode) {
        m_end = event->pos();
    }
    update();
}

void ScreenShotLabel::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    // Only rectangle, ellipse and arrow are stored on release; pen segments were stored while
    // moving, and text goes through `commitText`.
    QVector<PointPair>* list = m_mode == RectMode      ? &m_rects
                               : m_mode == EllipseMode ? &m_ellipses
                               : m_mode == ArrowMode   ? &m_arrows
                                                       : nullptr;
    if (!list)
        return;
    m_end = event->pos();
    list->append({m_start, m_end});
    update();
}

// Normalises two corners into a rectangle: (10, 20) and (4, 5) give x 4, y 5, width 6, height 15.
QRect ScreenShotLabel::boundsOf(const PointPair& pair) {
    const QPoint& a = pair.first;
    const QPoint& b = pair.second;
    return QRect(qMin(a.x(), b.x()), qMin(a.y(), b.y()), std::abs(a.x() - b.x()),
                 std::abs(a.y() - b.y()));
}

void ScreenShotLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 2));
    for (const PointPair& line : qAsConst(m_lines))
        painter.drawLine(line.first, line.second);
    for (const PointPair& rect : qAsConst(m_rects))
        painter.drawRect(boundsOf(rect));
    for (const PointPair& ellipse : qAsConst(m_ellipses))
        painter.drawEllipse(boundsOf(ellipse));
    for (const PointPair& arrow : qAsConst(m_arrows))
        drawArrow(arrow.first.x(), arrow.first.y(), arrow.second.x(), arrow.second.y(), &painter);
    for (const TextItem& text : qAsConst(m_texts))
        painter.drawText(text.second, Qt::TextWrapAnywhere, text.first);
    // After a release the in-progress pair equals the last stored item, so it is drawn again at
    // the same place until the next press.
    const PointPair current{m_start, m_end};
    if (m_mode == RectMode)
        painter.drawRect(boundsOf(current));
    else if (m_mode == EllipseMode)
        painter.drawEllipse(boundsOf(current));
    else if (m_mode == ArrowMode)
        drawArrow(m_start.x(), m_start.y(), m_end.x(), m_end.y(), &painter);
}

void ScreenShotLabel::drawArrow(int x1, int y1, int x2, int y2, QPainter* painter) {
    // The head offsets are (-15, 7.5) and (-15, -7.5) rotated by the shaft angle. For a shaft
    // pointing right (angle 0) the head corners are (x2 - 15, y2 + 7) and (x2 - 15, y2 - 7), after
    // truncation.
    const double a = std::atan2(double(y2 - y1), double(x2 - x1));
    const double c = std::cos(a);
    const double s = std::sin(a);
    painter->setPen(QPen(Qt::red, 1));
    painter->setRenderHint(QPainter::Antialiasing);
    const int leftX = int(-15 * c - 7.5 * s);
    const int leftY = int(7.5 * c - 15 * s);
    const int rightX = int(7.5 * s - 15 * c);
    const int rightY = int(15 * s + 7.5 * c);
    const QPoint head[3] = {QPoint(x2, y2), QPoint(x2 + leftX, y2 + leftY),
                            QPoint(x2 + rightX, y2 - rightY)};
    painter->drawPolygon(head, 3);
    // The shaft is a thin triangle from the tail to the head's base, with each base corner pulled
    // 5 px inward. At angle 0 it ends at (x2 - 15, y2 + 2) and (x2 - 15, y2 - 2).
    const QPoint shaft[3] = {
        QPoint(x1, y1), QPoint(x2 + leftX + int(5 * s), y2 + leftY - int(5 * c)),
        QPoint(x2 + int(7.5 * s - 15 * c - int(5 * s)), y2 - rightY + int(5 * c))};
    painter->drawPolygon(shaft, 3);
}
