/*
 * Shows recognised text and its translation in two word-wrapped labels inside a frameless,
 * always-on-top window stretched along the bottom of the current screen. Fonts and colours come
 * from the bound device settings and are read again whenever a context is set. The background is
 * painted only for the pointer device and stays transparent otherwise. Both texts are cut from the
 * left to fit the window width, so the newest words stay visible.
 */
#include "form/floating/SubtitleWidget.h"

#include "QsLog.h"
#include "form/floating/FloatingSettings.h"
#include "util/AppHelper.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

SubtitleWidget::SubtitleWidget(QWidget* parent) : QWidget(parent) {
    setupUi();
    // The logo is built but kept hidden.
    m_lbLogo->hide();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    placeAtBottom();
}

SubtitleWidget::~SubtitleWidget() = default;

void SubtitleWidget::setupUi() {
    setObjectName(QStringLiteral("SubtitleWidget"));
    setProperty("canMove", true);
    resize(650, 240);
    m_horizontalLayout = new QHBoxLayout(this);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(0);
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_lbLogo = new QLabel(this);
    m_lbLogo->setObjectName(QStringLiteral("lbLogo"));
    m_lbLogo->setFixedSize(100, 100);
    m_lbLogo->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    m_lbLogo->setScaledContents(true);
    m_lbLogo->setAlignment(Qt::AlignCenter);
    m_horizontalLayout->addWidget(m_lbLogo);
    m_verticalLayout = new QVBoxLayout;
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(10);
    m_verticalLayout->setContentsMargins(20, 20, 20, 5);
    m_lbText1 = new QLabel(this);
    m_lbText1->setObjectName(QStringLiteral("lbText1"));
    m_lbText1->setStyleSheet(QStringLiteral("font: \"Microsoft YaHei UI\";"));
    m_lbText1->setTextFormat(Qt::PlainText);
    m_lbText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lbText1->setWordWrap(true);
    m_lbText1->setMargin(10);
    m_verticalLayout->addWidget(m_lbText1);
    m_lbText2 = new QLabel(this);
    m_lbText2->setObjectName(QStringLiteral("lbText2"));
    m_lbText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lbText2->setWordWrap(true);
    m_verticalLayout->addWidget(m_lbText2);
    m_horizontalLayout->addLayout(m_verticalLayout);
}

void SubtitleWidget::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    // Binding a context is what applies the font size and colours; before that, the labels keep
    // their defaults.
    applySettings();
}

QRect SubtitleWidget::bottomPlacement(const QRect& a) {
    // From the area's own top, so a panel above it or a screen below another one does not
    // push the window off its screen.
    return QRect(a.left() + 40, a.bottom() - 199, a.right() - a.left() - 79, 200);
}

void SubtitleWidget::placeAtBottom() {
    QScreen* screen = AppHelper::getCurrentScreen();
    if (!screen)
        return;
    const QRect placed = bottomPlacement(screen->availableGeometry());
    // The fixed size comes from the screen and replaces the 650 by 240 set in setupUi.
    setFixedSize(placed.size());
    move(placed.topLeft());
}

void SubtitleWidget::applySettings() {
    // Any other settings kind leaves fonts and colours untouched.
    if (FloatingSettings::kind(*this) != 0)
        return;
    const int size = FloatingSettings::value(*this, QStringLiteral("subtitle_ui_fontSize")).toInt();
    const QString identify =
        FloatingSettings::value(*this, QStringLiteral("subtitle_ui_identify_fontColor")).toString();
    const QString translate =
        FloatingSettings::value(*this, QStringLiteral("subtitle_ui_translate_fontColor"))
            .toString();
    QFont font = m_lbText1->font();
    font.setPointSize(size);
    QLOG_DEBUG() << "Font Color:" << QStringLiteral("color:%1;").arg(identify)
                 << ", setting->subtitle_ui_fontSize " << size;
    m_lbText1->setStyleSheet(QStringLiteral("color:%1;").arg(identify));
    m_lbText1->setFont(font);
    m_lbText2->setStyleSheet(QStringLiteral("color:%1;").arg(translate));
    m_lbText2->setFont(font);
}

void SubtitleWidget::showText(const QString& text) {
    const QFontMetrics metrics(m_lbText1->font());
    // Eliding at the left keeps the end of the text; the 60 pixels held back equal the layout's 20
    // plus 20 and the label's 10 plus 10 margins.
    m_lbText1->setText(metrics.elidedText(text, Qt::ElideLeft, width() - 60));
}

void SubtitleWidget::showTranslatedText(const QString& text) {
    // With the disable flag set, the translation line is emptied rather than left showing old
    // text.
    if (settingValue(QStringLiteral("subtitle_ui_identify_disable")).toBool()) {
        m_lbText2->setText(QString());
        return;
    }
    const QFontMetrics metrics(m_lbText2->font());
    // Same left elision as showText, with 80 pixels held back.
    m_lbText2->setText(metrics.elidedText(text, Qt::ElideLeft, width() - 80));
}

void SubtitleWidget::paintEvent(QPaintEvent*) {
    if (FloatingSettings::value(*this, QStringLiteral("deviceName")).toString() !=
        QLatin1String("pointer"))
        return;
    QColor background(
        FloatingSettings::value(*this, QStringLiteral("subtitle_ui_bakColor")).toString());
    // Alpha 125 of 255 lets the screen show through about half.
    background.setAlpha(125);
    QPainter painter(this);
    painter.fillRect(rect(), background);
}
