/*
 * A floating strip that shows the microphone is listening. It holds a vertical volume meter, a
 * function message, and the recognised text, which stays hidden while empty. The owner picks the
 * function type at construction and drives setVolume and updateText while listening. It pairs
 * showDialog with hideDialog, and hideDialog also resets the meter and clears the text.
 */
#include "form/dialog/TypingMicDialog.h"

#include "LangHelper.h"
#include "util/AppHelper.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TypingMicDialog::TypingMicDialog(int functionType, bool followCaret, QWidget* parent)
    : QDialog(parent), m_followCaret(followCaret) {
    setObjectName(QStringLiteral("TypingMicDialog"));
    setFocusPolicy(Qt::NoFocus);
    // A frameless, always-on-top tool window that never takes focus or activates when shown, so
    // the program being typed into keeps the keyboard.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(0.8);
    setMinimumSize(200, 40);
    setMaximumWidth(400);
    resize(400, 54);
    setProperty("canMove", true);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_volume = new QProgressBar(this);
    m_volume->setOrientation(Qt::Vertical);
    m_volume->setRange(0, kSteps);
    m_volume->setValue(0);
    m_volume->setTextVisible(false);
    m_volume->setFixedSize(10, 40);
    m_lbMessage = new QLabel(this);
    m_lbMessage->setMinimumSize(80, 40);
    m_lbMessage->setStyleSheet(QStringLiteral("color:#000000"));
    row->addWidget(m_volume);
    row->addWidget(m_lbMessage);
    row->addStretch();
    column->addLayout(row);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color:#000000"));
    m_text->hide();
    column->addWidget(m_text);
    // Called last, because setFunctionType writes to m_lbMessage, which must already exist.
    setFunctionType(functionType);
}

TypingMicDialog::~TypingMicDialog() = default;

void TypingMicDialog::setFunctionType(int functionType) {
    switch (functionType) {
    case 7:
        m_lbMessage->setText(
            LangHelper::getUIString(QStringLiteral("yydazi "), QStringLiteral("语音打字")));
        break;
    case 8:
        m_lbMessage->setText(
            LangHelper::getUIString(QStringLiteral("fydz"), QStringLiteral("翻译打字")));
        break;
    case 16:
        m_lbMessage->setText(LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"),
                                                     QStringLiteral("语音搜索")));
        break;
    // Unknown types return before setMinimumWidth, so they keep both their message and their
    // width.
    default:
        return;
    }
    setMinimumWidth(200);
}

void TypingMicDialog::setMessage(const QString& message) {
    m_lbMessage->setText(message);
    adjustSize();
}

QString TypingMicDialog::message() const {
    return m_lbMessage->text();
}

void TypingMicDialog::setVolume(int level) {
    // Levels above kSteps and unchanged levels are skipped. A negative level is clamped to 0, so
    // -3 shows an empty meter.
    if (level > kSteps || level == m_volume->value())
        return;
    m_volume->setValue(qMax(0, level));
}

int TypingMicDialog::volume() const {
    return m_volume->value();
}

void TypingMicDialog::showDialog() {
    setVolume(0);
    adjustPosition();
    show();
}

void TypingMicDialog::hideDialog() {
    hide();
    setVolume(0);
    m_text->hide();
    m_text->clear();
}

void TypingMicDialog::adjustPosition() {
    const QPoint cursor = QCursor::pos();
    QScreen* screen = AppHelper::getCurrentScreen(&cursor);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // x is measured from the right edge of the available area and y from its height. A 1920x1040
    // area at left 0 and a 400x54 strip give (1480, 946).
    move(area.left() + area.width() - width() - 40, area.height() - height() - 40);
}

void TypingMicDialog::updateText(QString newText) {
    // Empty text hides the label, and adjustSize then shrinks the strip back.
    m_text->setVisible(!newText.isEmpty());
    m_text->setText(newText);
    adjustSize();
}
