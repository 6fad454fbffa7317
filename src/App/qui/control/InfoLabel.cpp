/*
 * A fixed 19 by 19 label that shows a filled info-circle picture from the resources.
 */
#include "qui/control/InfoLabel.h"

#include <QPixmap>

InfoLabel::InfoLabel(QWidget* parent) : QLabel(parent) {
    setFixedSize(19, 19);
    setPixmap(QPixmap(QStringLiteral(":/resource/image/info-circle-filled.png")));
}

InfoLabel::~InfoLabel() = default;
