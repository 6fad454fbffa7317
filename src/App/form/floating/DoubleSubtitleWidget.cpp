/*
 * Builds and runs a frameless, always-on-top, translucent subtitle strip: a right-aligned button
 * row above four stacked labels, of which only the first text row, the first translation row and
 * the exit button stay visible. setContext binds a device and pulls font size and colour through
 * FloatingSettings, which also gives the background colour on each paint, so the window works
 * before a device is bound too. showText and showTranslatedText write left-elided text into the
 * labels, and placeAtBottom sizes the strip from the shared screenAvailableRect or the screen
 * under the cursor.
 */
#include "form/floating/DoubleSubtitleWidget.h"

#include "QsLog.h"
#include "form/CurrentScreen.h"
#include "form/floating/FloatingSettings.h"
#include "util/AppHelper.h"
#include "util/iconhelper.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

DoubleSubtitleWidget::DoubleSubtitleWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DoubleSubtitleWidget"));
    setProperty("canMove", true);
    resize(650, 240);
    auto* horizontal = new QHBoxLayout(this);
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    horizontal->setSpacing(0);
    horizontal->setContentsMargins(0, 0, 0, 0);
    auto* vertical = new QVBoxLayout;
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(6);
    vertical->setContentsMargins(20, 5, 20, 5);
    horizontal->addLayout(vertical);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->setSpacing(6);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnMenu = new QPushButton(this);
    m_btnMenu->setObjectName(QStringLiteral("btnMenu"));
    m_btnExit = new QPushButton(this);
    m_btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {m_btnMenu, m_btnExit}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    vertical->addLayout(buttons);
    m_lbText1 = new QLabel(this);
    m_lbText1->setObjectName(QStringLiteral("lbText1"));
    m_lbText1->setStyleSheet(QStringLiteral("font: \"Microsoft YaHei UI\";"));
    m_lbText1->setTextFormat(Qt::PlainText);
    m_lbText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lbText1->setWordWrap(true);
    m_lbText1->setMargin(10);
    m_lbTrans1 = new QLabel(this);
    m_lbTrans1->setObjectName(QStringLiteral("lbTrans1"));
    m_lbTrans1->setTextFormat(Qt::PlainText);
    m_lbText2 = new QLabel(this);
    m_lbText2->setObjectName(QStringLiteral("lbText2"));
    m_lbText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lbText2->setWordWrap(true);
    m_lbTrans2 = new QLabel(this);
    m_lbTrans2->setObjectName(QStringLiteral("lbTrans2"));
    m_lbTrans2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The order of adding sets the rows from the top: source text, first translation, then the two
    // labels hidden below.
    for (QLabel* l : {m_lbText1, m_lbTrans1, m_lbText2, m_lbTrans2})
        vertical->addWidget(l);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Runs after both buttons exist; 1.0 gives 32 by 32 buttons and an icon size of 18.
    setScale(1.0);
    m_btnMenu->hide();
    m_lbText2->hide();
    m_lbTrans2->hide();
    // Last, so the fixed size set there replaces the 650 by 240 initial resize.
    placeAtBottom();
}

DoubleSubtitleWidget::~DoubleSubtitleWidget() = default;

void DoubleSubtitleWidget::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    // Restyles at once, so the labels take the bound record's font and colour instead of the
    // defaults used before binding.
    applySettings();
}

void DoubleSubtitleWidget::setScale(double x) {
    // The buttons scale with x: 1.5 gives a 48-pixel side and an icon size of 27.
    const int side = qRound(32 * x);
    m_btnExit->setFixedSize(side, side);
    m_btnMenu->setFixedSize(side, side);
    for (QPushButton* b : {m_btnMenu, m_btnExit})
        b->setStyleSheet(QStringLiteral("color:#cccccc"));
    IconHelper::setIcon(m_btnMenu, QChar(0xE930), int(18 * x));
    IconHelper::setIcon(m_btnExit, QChar(0xEB83), int(18 * x));
}

void DoubleSubtitleWidget::clearText() {
    for (QLabel* l : {m_lbText1, m_lbText2, m_lbTrans1, m_lbTrans2})
        l->setText(QString());
}

// Inset 40 pixels on each side and bottom-aligned: an area at (0,0) of 1920 by 1040 gives (40,
// 880) and 1840 by 160, whose bottom row is the area's row 1039 and whose right edge is 1879.
QRect DoubleSubtitleWidget::bottomPlacement(const QRect& r) {
    // From the area's own top, so a panel above it or a screen below another one does not
    // push the window off its screen.
    return QRect(r.left() + 40, r.bottom() - 159, r.right() - r.left() - 79, 160);
}

void DoubleSubtitleWidget::placeAtBottom() {
    QRect r = screenAvailableRect;
    if (r.isNull()) {
        // Before the main window has written its screen: the screen under the cursor.
        QScreen* screen = AppHelper::getCurrentScreen();
        if (!screen)
            return;
        r = screen->availableGeometry();
    }
    const QRect placed = bottomPlacement(r);
    setFixedSize(placed.size());
    move(placed.topLeft());
}

void DoubleSubtitleWidget::applySettings() {
    const int size =
        FloatingSettings::value(*this, QStringLiteral("double_subtitle_ui_fontSize")).toInt();
    const QString speaker =
        FloatingSettings::value(*this, QStringLiteral("double_subtitle_ui_speaker_fontColor"))
            .toString();
    const QString record =
        FloatingSettings::value(*this, QStringLiteral("double_subtitle_ui_record_fontColor"))
            .toString();
    QFont font = m_lbText1->font();
    // QFont ignores a point size of 0 or less, such as a missing setting read as 0, and keeps the
    // old size.
    font.setPointSize(size);
    QLOG_DEBUG() << "Font Color:" << QStringLiteral("color:%1;").arg(speaker)
                 << ", setting->subtitle_ui_fontSize " << size;
    // All four labels get the record text colour and the same font, so both rows look alike.
    const QString style = QStringLiteral("color:%1;").arg(record);
    for (QLabel* l : {m_lbText1, m_lbTrans1, m_lbText2, m_lbTrans2}) {
        l->setStyleSheet(style);
        l->setFont(font);
    }
    update();
}

void DoubleSubtitleWidget::showText(int, const QString& text) {
    const QFontMetrics metrics(m_lbText1->font());
    // ElideLeft keeps the newest end; the 60 pixels held back match the label's two 10-pixel
    // margins plus the layout's two 20-pixel side margins.
    m_lbText1->setText(metrics.elidedText(text, Qt::ElideLeft, width() - 60));
}

void DoubleSubtitleWidget::showTranslatedText(int line, const QString& text) {
    // With identification off, the translation labels keep their text and only the second text row
    // is cleared.
    if (settingValue(QStringLiteral("subtitle_ui_identify_disable")).toBool()) {
        m_lbText2->setText(QString());
        return;
    }
    const QString elided =
        QFontMetrics(m_lbText2->font()).elidedText(text, Qt::ElideLeft, width() - 80);
    // Any line other than 0 or 1 is dropped.
    if (line == 1)
        m_lbTrans1->setText(elided);
    else if (line == 0)
        m_lbTrans2->setText(elided);
}

void DoubleSubtitleWidget::paintEvent(QPaintEvent*) {
    QColor background(
        FloatingSettings::value(*this, QStringLiteral("double_subtitle_ui_bakColor")).toString());
    // About half opacity over the translucent window; the colour is read again on each paint, so a
    // changed setting shows at the next repaint.
    background.setAlpha(125);
    QPainter painter(this);
    painter.fillRect(rect(), background);
}
