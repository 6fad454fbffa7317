/*
 * Shows a frameless strip that stays on top without ever taking the focus. It holds a function
 * icon, a volume meter, a message line and a word-wrapped label for recognised text under the
 * first row. buildForm lays out the widgets, and the constructor styles them. When following the
 * caret, the constructor also creates an accessibility-based caret locator and a 200 ms timer
 * whose ticks re-place the strip. showDialog places the strip once straight away and then starts
 * that timer, while hideDialog stops it before hiding and resets the meter and the text. Without a
 * caret from the locator, the strip falls back to the lower-right corner of the screen under the
 * mouse.
 */
#include "form/floating/TypingMicDialog.h"

#include "LangHelper.h"
#include "form/CurrentScreen.h"
#include "form/floating/AtspiCaretLocator.h"
#include "qui/control/BarVolume.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// %1 takes a resource path, and the image is drawn as the label's border image, so it stretches
// over the 40 by 40 label.
const char* const kIconStyle = "QLabel {border-image:url(%1);background-repeat: no-repeat;}";
const char* const kMicIcon = ":/resource/image/tip_mic.png";

} // namespace

TypingMicDialog::TypingMicDialog(int functionType, bool followCaret, QWidget* parent)
    : QDialog(parent) {
    buildForm();
    setFocusPolicy(Qt::NoFocus);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_volume->setFlag(false);
    m_volume->setStyleSheet(QStringLiteral("background:transparent"));
    m_volume->setSpace(1);
    m_volume->setPadding(1);
    m_volume->setRadius(0);
    m_volume->setBarColorStart(QColor(QStringLiteral("#0000BD")));
    m_volume->setBarColorMid(QColor(QStringLiteral("#0000CD")));
    m_volume->setBarColorEnd(QColor(QStringLiteral("#0000FF")));
    // The step count is the meter's top level, the same bound setVolume clamps to.
    m_volume->setStep(kSteps);
    m_volume->setValue(0);

    // Without following, the timer is never connected or started, and m_locator stays empty unless
    // setCaretLocator fills it.
    if (followCaret) {
        m_followCaret = true;
        m_locator = std::make_unique<AtspiCaretLocator>();
        connect(&m_positionTimer, &QTimer::timeout, this, &TypingMicDialog::timer_updatePostion);
        m_positionTimer.setInterval(200);
    }

    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_text->hide();
    // Index 0 puts the recognised text first in the lower layout, under the icon and message row.
    m_vltText->insertWidget(0, m_text);

    // Runs only after buildForm, since it restyles the icon label and sets the message label.
    setFunctionType(functionType);
    m_lbMessage->setStyleSheet(QStringLiteral("color:#000000"));
    m_text->setStyleSheet(QStringLiteral("color:#000000"));
}

TypingMicDialog::~TypingMicDialog() = default;

void TypingMicDialog::buildForm() {
    setObjectName(QStringLiteral("TypingMicDialog"));
    resize(400, 54);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumSize(200, 40);
    setMaximumSize(400, 16777215);
    setWindowTitle(QString());
    setProperty("canMove", true);

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(10);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_horizontalLayout2 = new QHBoxLayout();
    m_horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_horizontalLayout2->setSpacing(0);
    // -1 keeps the style's default for that side.
    m_horizontalLayout2->setContentsMargins(-1, -1, 0, -1);

    m_lbMic = new QLabel(this);
    m_lbMic->setObjectName(QStringLiteral("lbMic"));
    m_lbMic->setFixedSize(40, 40);
    m_lbMic->setScaledContents(true);
    m_lbMic->setAlignment(Qt::AlignCenter);
    m_horizontalLayout2->addWidget(m_lbMic);

    m_volume = new BarVolume(this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setFixedSize(10, 40);
    m_horizontalLayout2->addWidget(m_volume);

    m_lbMessage = new QLabel(this);
    m_lbMessage->setObjectName(QStringLiteral("lbMessage"));
    m_lbMessage->setMinimumSize(80, 40);
    m_lbMessage->setMaximumSize(16777215, 40);
    QFont messageFont = m_lbMessage->font();
    messageFont.setPointSize(12);
    m_lbMessage->setFont(messageFont);
    m_horizontalLayout2->addWidget(m_lbMessage);

    m_lbText = new QLabel(this);
    m_lbText->setObjectName(QStringLiteral("lbText"));
    m_lbText->setMinimumSize(0, 40);
    m_lbText->setMaximumSize(16777215, 40);
    m_horizontalLayout2->addWidget(m_lbText);
    m_horizontalLayout2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_verticalLayout->addLayout(m_horizontalLayout2);

    m_vltText = new QVBoxLayout();
    m_vltText->setObjectName(QStringLiteral("vltText"));
    m_vltText->setSpacing(0);
    m_vltText->setContentsMargins(10, 0, 10, -1);
    m_verticalLayout->addLayout(m_vltText);
}

void TypingMicDialog::setFunctionType(int functionType) {
    m_lbMic->setStyleSheet(QString::fromLatin1(kIconStyle).arg(QLatin1String(kMicIcon)));
    const char* icon = nullptr;
    QString message;
    switch (functionType) {
    case 7:
        icon = kMicIcon;
        // The key carries a blank; the lookup trims it.
        message = LangHelper::getUIString(QStringLiteral("yydazi "), QStringLiteral("语音打字"));
        break;
    case 8:
        icon = ":/resource/image/tip_translate.png";
        message = LangHelper::getUIString(QStringLiteral("fydz"), QStringLiteral("翻译打字"));
        break;
    case 16:
        icon = ":/resource/image/tip_search.png";
        message =
            LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"), QStringLiteral("语音搜索"));
        break;
    default:
        return;
    }
    m_lbMic->setStyleSheet(QString::fromLatin1(kIconStyle).arg(QLatin1String(icon)));
    m_lbMessage->setText(message);
    setMinimumWidth(200);
}

void TypingMicDialog::setMessage(const QString& message) {
    m_lbMessage->setText(message);
    adjustSize();
    adjustSize();
}

QString TypingMicDialog::message() const {
    return m_lbMessage->text();
}

void TypingMicDialog::setVolume(int level) {
    // A loud input would otherwise freeze the meter at its last level.
    m_volume->setValue(qBound(0, level, kSteps));
}

int TypingMicDialog::volume() const {
    return m_volume->value();
}

void TypingMicDialog::showDialog() {
    // Resetting first keeps the strip from opening at the level left from the last session.
    setVolume(0);
    if (m_followCaret) {
        // One placement happens before the timer starts, so the strip opens in place instead of
        // waiting 200 ms for the first tick.
        timer_updatePostion();
        m_positionTimer.start();
    }
    show();
}

void TypingMicDialog::hideDialog() {
    // Stopping first means no tick re-places the strip once it is hidden.
    if (m_followCaret)
        m_positionTimer.stop();
    hide();
    setVolume(0);
    m_text->hide();
    m_text->clear();
}

void TypingMicDialog::setCaretLocator(std::unique_ptr<CaretLocator> locator) {
    m_locator = std::move(locator);
}

void TypingMicDialog::timer_updatePostion() {
    // A missing locator counts the same as no caret.
    const std::optional<QPoint> caret = m_locator ? m_locator->caretPoint() : std::nullopt;
    if (!caret) {
        adjustPosition();
        return;
    }
    const QPoint point = *caret;
    // A caret point that lies on no screen leaves the strip where it is, rather than falling back
    // to the corner.
    if (!AppHelper::getCurrentScreen(&point))
        return;
    // For a caret point at (300, 500), the strip moves to (305, 520).
    move(point.x() + 5, point.y() + 20);
}

void TypingMicDialog::adjustPosition() {
    // The strip's current size goes in, so the corner placement follows any growth from the text
    // or the message.
    move(bottomRightPlacement(cursorScreenArea(), size()));
}

void TypingMicDialog::updateText(QString newText) {
    // An empty text hides the label, so the layout gives its space back.
    m_text->setVisible(!newText.isEmpty());
    m_text->setText(newText);
    adjustSize();
    adjustSize();
}
