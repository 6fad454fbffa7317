/*
 * Builds a fixed-size purple badge with a centred text line over a centred picture and places it
 * at the corner of the current screen. The caller then swaps the text and picture for each voice
 * function kind.
 */
#include "form/floating/MouseKeyStatusWidget.h"

#include "form/CurrentScreen.h"
#include "util/AppHelper.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

MouseKeyStatusWidget::MouseKeyStatusWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MouseKeyStatusWidget"));
    resize(300, 240);
    setWindowTitle(QString());
    setStyleSheet(QString());
    setProperty("canMove", true);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(6);
    m_verticalLayout->setContentsMargins(11, 11, 11, 11);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignCenter);
    m_verticalLayout->addWidget(m_label);
    m_labelIcon = new QLabel(this);
    m_labelIcon->setObjectName(QStringLiteral("label_icon"));
    m_labelIcon->setAlignment(Qt::AlignCenter);
    m_verticalLayout->addWidget(m_labelIcon);

    QFont font = m_label->font();
    font.setPointSize(12);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: #ffffff"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QPalette pal = palette();
    // Painted only because autoFillBackground is set below.
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(QStringLiteral("#8060FF"))));
    setPalette(pal);
    setAutoFillBackground(true);
    // Locks in the 300 by 240 size set above, so the layout cannot resize it.
    setFixedSize(size());
    // Placed once here for the screen under the cursor at creation; a later call places it again.
    placeAtCorner();
}

MouseKeyStatusWidget::~MouseKeyStatusWidget() = default;

QPoint MouseKeyStatusWidget::cornerPlacement(const QRect& a, const QSize& size) {
    return bottomRightPlacement(a, size);
}

void MouseKeyStatusWidget::placeAtCorner() {
    QScreen* screen = AppHelper::getCurrentScreen();
    if (!screen)
        return;
    move(cornerPlacement(screen->availableGeometry(), size()));
}

void MouseKeyStatusWidget::setFunctionIcon(int kind, const QString& text) {
    // Set before the kind is checked, so an unknown kind still changes the text.
    m_label->setText(text);
    const char* picture = nullptr;
    switch (kind) {
    case 0:
        picture = ":/image/voice_search.png";
        break;
    case 1:
        picture = ":/image/voice_typing.png";
        break;
    case 2:
        picture = ":/image/voice_trans.png";
        break;
    default:
        return;
    }
    // Loaded from the resource file on each call.
    m_labelIcon->setPixmap(QPixmap(QLatin1String(picture)));
}
