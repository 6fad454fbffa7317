/*
 * Builds a frameless, always-on-top panel fixed at 400 pixels wide, with a title row and a
 * read-only text box, and sizes its height to the text it is given. setText measures the text on
 * one line with the box's polished font and turns that into a height through heightFor. It gives
 * that same fixed height to both the box and the panel, while appendText only inserts text and
 * leaves the height alone.
 */
#include "form/floating/TextWidget.h"

#include "QsLog.h"
#include "util/iconhelper.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>

TextWidget::TextWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TextWidget"));
    resize(400, 203);
    setMinimumWidth(400);
    setMaximumWidth(400);
    setProperty("canMove", true);

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_lblTitle = new QLabel(QStringLiteral("Label"), this);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    grid->addWidget(m_lblTitle, 0, 0);
    m_pbClose = new QPushButton(QStringLiteral("Button"), this);
    m_pbClose->setObjectName(QStringLiteral("pbClose"));
    grid->addWidget(m_pbClose, 0, 1);
    m_teText = new QTextEdit(this);
    m_teText->setObjectName(QStringLiteral("teText"));
    m_teText->setMinimumWidth(400);
    m_teText->setFocusPolicy(Qt::NoFocus);
    m_teText->setStyleSheet(
        QStringLiteral("font: 10pt \"Microsoft YaHei UI\";\ncolor: rgb(0, 0, 0);"));
    m_teText->setReadOnly(true);
    m_teText->setHtml(QString());
    grid->addWidget(m_teText, 3, 0, 1, 2);
    // Hooks on_pbClose_clicked to the button's clicked signal by matching the object name pbClose,
    // so the object names must be set before this call.
    QMetaObject::connectSlotsByName(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_lblTitle->setContentsMargins(10, 10, 10, 10);
    m_pbClose->setFixedSize(32, 32);
    m_pbClose->setStyleSheet(QStringLiteral("color:#cccccc"));
    IconHelper::setIcon(m_pbClose, QChar(0xEB83), 18);
}

void TextWidget::setTitle(const QString& text) {
    m_lblTitle->setText(text);
}

int TextWidget::heightFor(const QRect& textRect) {
    // The line count is the one-line width in 400-pixel rows, rounded up. For a rectangle 850 wide
    // and 17 high, 1249 / 400 gives 3 lines and a height of 35 * 3 + 50 = 155; a zero-width
    // rectangle gives 50.
    const int lines = (textRect.width() + 399) / 400;
    return (textRect.height() + 18) * lines + 50;
}

void TextWidget::setText(const QString& text) {
    if (text.isEmpty()) {
        // The box and the panel keep the heights the last non-empty text gave them.
        m_teText->clear();
        return;
    }
    // The style sheet's font is the box's font once it is polished.
    m_teText->ensurePolished();
    const int height = heightFor(QFontMetrics(m_teText->font()).boundingRect(text));
    m_teText->setFixedHeight(height);
    setFixedHeight(height);
    m_teText->setText(text);
    m_teText->setFocusPolicy(Qt::NoFocus);
}

void TextWidget::appendText(const QString& text) {
    m_teText->insertPlainText(text);
}

void TextWidget::on_pbClose_clicked() {
    QLOG_DEBUG() << "on_pbClose_clicked";
    close();
}

void TextWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = palette().color(QPalette::Window);
    color.setAlpha(200);
    painter.fillRect(rect(), color);
}
