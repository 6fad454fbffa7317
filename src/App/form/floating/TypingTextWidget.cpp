#include "form/floating/TypingTextWidget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TypingTextWidget::TypingTextWidget(int functionId, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_functionId(functionId), m_title(title) {
    setObjectName(QStringLiteral("TypingTextWidget"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    m_textLabel = new QLabel(this);
    m_textLabel->setWordWrap(true);
    m_textLabel->hide();
    m_titleLabel = new QLabel(title, this);
    layout->addWidget(m_textLabel);
    layout->addWidget(m_titleLabel);
}

void TypingTextWidget::showBubble() {
    updateText(QString());
    show();
}

void TypingTextWidget::hideBubble() {
    hide();
    updateText(QString());
}

void TypingTextWidget::adjustPosition() {
    const QPoint at = QCursor::pos() + QPoint(16, 16);
    QRect area;
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        area = screen->availableGeometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        area = primary->availableGeometry();
    QPoint target = at;
    if (area.isValid()) {
        target.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width() + 1)));
        target.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - height() + 1)));
    }
    move(target);
}

void TypingTextWidget::setTextColor(int level) { m_level = level; }

void TypingTextWidget::applyProductStyle(const QString& tip, int actionType) {
    m_titleLabel->setToolTip(tip);
    m_functionId = actionType;
}

void TypingTextWidget::updateText(QString newText) {
    if (newText.isEmpty()) {
        m_text.clear();
        m_textLabel->clear();
        m_textLabel->hide();
        return;
    }
    if (newText.compare(m_text, Qt::CaseInsensitive) == 0)
        return;
    m_text = newText;
    m_textLabel->setText(newText);
    m_textLabel->show();
    adjustSize();
}
