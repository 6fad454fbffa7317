/*
 * Draws a switch as one of a pair of resource pictures, centred in the widget. It keeps three
 * paths: the off and on pictures of the current style, and the one currently shown. A press flips
 * the state and emits checkedChanged. setChecked and setButtonStyle change the state or the style
 * without a signal and reselect the shown picture.
 */
#include "qui/control/ImageSwitch.h"

#include <QPainter>
#include <QPixmap>

namespace {

QString offImage(int n) {
    // n selects the picture pair: setButtonStyle passes 1 to 4, and the constructor passes 4 to
    // match the default style.
    return QStringLiteral(":/resource/image/imageswitch/btncheckoff%1.png").arg(n);
}
QString onImage(int n) {
    return QStringLiteral(":/resource/image/imageswitch/btncheckon%1.png").arg(n);
}

} // namespace

ImageSwitch::ImageSwitch(QWidget* parent)
    : QWidget(parent), m_imgOffFile(offImage(4)), m_imgOnFile(onImage(4)), m_imgFile(m_imgOffFile) {
}

void ImageSwitch::mousePressEvent(QMouseEvent*) {
    // The new picture is picked from the old state before the state is flipped; any mouse button
    // toggles.
    m_imgFile = m_checked ? m_imgOffFile : m_imgOnFile;
    m_checked = !m_checked;
    emit checkedChanged(m_checked);
    update();
}

void ImageSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is loaded from its path again on every paint.
    const QPixmap image(m_imgFile);
    const QPoint centre = rect().center();
    painter.drawPixmap(centre.x() - image.width() / 2, centre.y() - image.height() / 2, image);
}

QSize ImageSwitch::sizeHint() const {
    // Only style 4 has the small hint; every other style reports 87 by 28.
    return m_buttonStyle == ButtonStyle_4 ? QSize(36, 20) : QSize(87, 28);
}

QSize ImageSwitch::minimumSizeHint() const {
    return sizeHint();
}

void ImageSwitch::setChecked(bool isChecked) {
    // An unchanged state returns early, with no repaint and no signal.
    if (m_checked == isChecked)
        return;
    m_checked = isChecked;
    m_imgFile = isChecked ? m_imgOnFile : m_imgOffFile;
    update();
}

void ImageSwitch::setButtonStyle(ImageSwitch::ButtonStyle buttonStyle) {
    if (m_buttonStyle == buttonStyle)
        return;
    m_buttonStyle = buttonStyle;
    const struct {
        ButtonStyle style;
        int image;
        QSize size;
    } rows[] = {{ButtonStyle_1, 1, QSize(87, 28)},
                {ButtonStyle_2, 2, QSize(87, 28)},
                {ButtonStyle_3, 3, QSize(96, 38)},
                {ButtonStyle_4, 4, QSize(36, 20)}};
    // Each style appears in exactly one row, so one set of paths is taken and the widget is
    // resized to that row's size.
    for (const auto& row : rows) {
        if (row.style == buttonStyle) {
            m_imgOffFile = offImage(row.image);
            m_imgOnFile = onImage(row.image);
            resize(row.size);
        }
    }
    // Reselecting from the current state keeps an on switch showing on across a style change.
    // updateGeometry tells the layout that the size hint may have changed.
    m_imgFile = m_checked ? m_imgOnFile : m_imgOffFile;
    update();
    updateGeometry();
}
