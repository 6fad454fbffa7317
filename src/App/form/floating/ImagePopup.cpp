/*
 * Shows one stored pixmap in a frameless tool window sized to match it, painting it unscaled at
 * the top-left on each repaint.
 */
#include "form/floating/ImagePopup.h"

#include <QPainter>

ImagePopup::ImagePopup(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

ImagePopup::~ImagePopup() = default;

void ImagePopup::setPixmap(const QPixmap& picture) {
    m_picture = picture;
    resize(picture.size());
}

void ImagePopup::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, m_picture);
}
