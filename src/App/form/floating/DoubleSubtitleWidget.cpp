#include "form/floating/DoubleSubtitleWidget.h"

#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "util/AppHelper.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

DoubleSubtitleWidget::DoubleSubtitleWidget(QWidget* parent) : QWidget(parent) {
    setProperty("canMove", true);
    resize(650, 240);
    auto* horizontal = new QHBoxLayout(this);
    horizontal->setSpacing(0);
    horizontal->setContentsMargins(0, 0, 0, 0);
    auto* vertical = new QVBoxLayout;
    vertical->setSpacing(6);
    vertical->setContentsMargins(20, 5, 20, 5);
    horizontal->addLayout(vertical);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    m_btnMenu = new QPushButton(this);
    m_btnExit = new QPushButton(this);
    for (QPushButton* b : {m_btnMenu, m_btnExit}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    vertical->addLayout(buttons);
    m_lbText1 = new QLabel(this);
    m_lbText1->setStyleSheet(QStringLiteral("font: \"Microsoft YaHei UI\";"));
    m_lbText1->setTextFormat(Qt::PlainText);
    m_lbText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lbText1->setWordWrap(true);
    m_lbText1->setMargin(10);
    m_lbTrans1 = new QLabel(this);
    m_lbTrans1->setTextFormat(Qt::PlainText);
    m_lbText2 = new QLabel(this);
    m_lbText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lbText2->setWordWrap(true);
    m_lbTrans2 = new QLabel(this);
    m_lbTrans2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_lbText1, m_lbTrans1, m_lbText2, m_lbTrans2})
        vertical->addWidget(l);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setScale(1.0);
    m_btnMenu->hide();
    m_lbText2->hide();
    m_lbTrans2->hide();
    placeAtBottom();
}

DoubleSubtitleWidget::~DoubleSubtitleWidget() = default;

void DoubleSubtitleWidget::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    applySettings();
}

void DoubleSubtitleWidget::setScale(double x) {
    const int side = qRound(32 * x);
    m_btnExit->setFixedSize(side, side);
    m_btnMenu->setFixedSize(side, side);
    // The icon font's menu and close glyphs.
    QFont glyphs = font();
    glyphs.setPixelSize(int(18 * x));
    for (QPushButton* b : {m_btnMenu, m_btnExit}) {
        b->setStyleSheet(QStringLiteral("color:#cccccc"));
        b->setFont(glyphs);
    }
    m_btnMenu->setText(QString(QChar(0xE930)));
    m_btnExit->setText(QString(QChar(0xEB83)));
}

void DoubleSubtitleWidget::clearText() {
    for (QLabel* l : {m_lbText1, m_lbText2, m_lbTrans1, m_lbTrans2})
        l->setText(QString());
}

void DoubleSubtitleWidget::placeAtBottom() {
    QScreen* screen = AppHelper::getCurrentScreen();
    if (!screen)
        return;
    const QRect r = screen->availableGeometry();
    setFixedSize(r.right() - r.left() - 79, 160);
    move(r.left() + 40, r.bottom() - r.top() - 159);
}

void DoubleSubtitleWidget::applySettings() {
    BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return;
    QFont font = m_lbText1->font();
    font.setPointSize(setting->double_subtitle_ui_fontSize);
    QLOG_DEBUG() << "Font Color:"
                 << QStringLiteral("color:%1;").arg(setting->double_subtitle_ui_speaker_fontColor)
                 << ", setting->subtitle_ui_fontSize " << setting->double_subtitle_ui_fontSize;
    const QString style =
        QStringLiteral("color:%1;").arg(setting->double_subtitle_ui_record_fontColor);
    for (QLabel* l : {m_lbText1, m_lbTrans1, m_lbText2, m_lbTrans2}) {
        l->setStyleSheet(style);
        l->setFont(font);
    }
    update();
}

void DoubleSubtitleWidget::showText(int, const QString& text) {
    const QFontMetrics metrics(m_lbText1->font());
    m_lbText1->setText(metrics.elidedText(text, Qt::ElideLeft, width() - 60));
}

void DoubleSubtitleWidget::showTranslatedText(int line, const QString& text) {
    if (settingValue(QStringLiteral("subtitle_ui_identify_disable")).toBool()) {
        m_lbText2->setText(QString());
        return;
    }
    const QString elided =
        QFontMetrics(m_lbText2->font()).elidedText(text, Qt::ElideLeft, width() - 80);
    if (line == 1)
        m_lbTrans1->setText(elided);
    else if (line == 0)
        m_lbTrans2->setText(elided);
}

void DoubleSubtitleWidget::paintEvent(QPaintEvent*) {
    QColor background(QStringLiteral("#000000"));
    if (m_context && m_context->setting)
        background = QColor(m_context->setting->double_subtitle_ui_bakColor);
    background.setAlpha(125);
    QPainter painter(this);
    painter.fillRect(rect(), background);
}
