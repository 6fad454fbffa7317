/*
 * Builds the floating typing window: a spacer on top, a word-wrapped bubble for recognised text,
 * and a row with a square icon tile and a CustomLabel title that also carries a volume value. The
 * constructor builds the form and styles the title and bubble. It then applies the function's
 * title, width, position and tinted icon, and scales the icon tile and title font from a
 * resolution-and-scale table through ScreenScaler. setContext binds the device, takes the title's
 * bar colour from the product's typing colour, and rebinds the title click that toggles the typing
 * output mode in the device settings. showBubble and hideBubble reset the volume level around
 * showing and hiding, and updateText drives the bubble.
 */
#include "form/floating/TypingTextWidget.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/CurrentScreen.h"
#include "form/floating/CustomLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

const char* const TypingTextWidget::DefaultTint = "#f8811f";

namespace {

// The title style with %1 as the background colour; only the constructor applies it.
const char* const kTitleStyle =
    "QLabel {background-color: %1;color: #ffffff;border-top-right-radius:8px;"
    "border-bottom-right-radius:8px;}";
// The title style with a dark background and %1 as the text colour, reapplied by setTextColor on
// every volume update.
const char* const kTitleColorStyle =
    "QLabel {background-color: rgba(41,41,41,1);color: %1;border-top-right-radius:8px;"
    "border-bottom-right-radius:8px;}";
const char* const kBubbleStyle = "QLabel {background-color: %1;color: #ffffff;border-radius:8px;}";

// Gives an empty string when there is no context or the context has no product info, and callers
// read that as no typing colour.
QString typingColor(const DeviceContext* context) {
    return context && context->productInfo ? context->productInfo->typingBackColor : QString();
}

// The paths cover voice typing (7), translation typing (8) and voice search (16). Any other type
// gets an empty path, which makes applyProductStyle skip the icon tile.
QString iconFor(int functionType) {
    switch (functionType) {
    case 7:
        return QStringLiteral(":/resource/image/tips_mic.png");
    case 8:
        return QStringLiteral(":/resource/image/tips_translate.png");
    case 16:
        return QStringLiteral(":/resource/image/tips_search.png");
    default:
        return QString();
    }
}

} // namespace

TypingTextWidget::TypingTextWidget(int functionType, const QString& title, QWidget* parent)
    : QWidget(parent) {
    buildForm();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    m_label->setStyleSheet(
        QString::fromLatin1(kTitleStyle).arg(QStringLiteral("rgba(41,41,41,1)")));

    m_bubble = new QLabel(this);
    m_bubble->setWordWrap(true);
    m_bubble->setMargin(10);
    QFont bubbleFont = m_bubble->font();
    bubbleFont.setPointSize(12);
    m_bubble->setFont(bubbleFont);
    m_bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_bubble->setStyleSheet(
        QString::fromLatin1(kBubbleStyle).arg(QStringLiteral("rgba(39,39,39,0.8)")));
    // The minimum height of 60 and the top alignment keep a short text at the top of a bubble at
    // least that tall.
    m_bubble->setMinimumHeight(60);
    m_bubble->setAlignment(Qt::AlignTop);
    m_bubble->hide();

    // The layout's minimum sizes hold from the first resize on.
    m_verticalLayout->activate();
    applyProductStyle(functionType, title);
    // Index 0 puts the bubble first in the text layout, which sits between the top spacer and the
    // icon row.
    m_vltText->insertWidget(0, m_bubble);

    // Nothing starts this timer; it stays for callers that invoke timer_out by name.
    connect(&m_hideTimer, &QTimer::timeout, this, &TypingTextWidget::timer_out);
    m_hideTimer.setInterval(200);
    m_hideTimer.setSingleShot(true);

    QLOG_DEBUG() << "TypingTextWidget default size " << size();

    // The table is kept in m_sizeTable. The chosen entry's first value scales the icon tile, and
    // its second is the font point size handed to both widgets.
    m_sizeTable = sizeTable();
    m_sizeFactor = ScreenScaler::instance()->findUISizeFactorValue(m_sizeTable).second;
    const float factor = float(m_sizeFactor.first);
    const int pointSize = int(m_sizeFactor.second);
    // The icon tile grows with the screen; the title only takes the table's font size.
    ScreenScaler::instance()->scaleWidget(m_labelIcon, factor, factor, pointSize, false, QString());
    ScreenScaler::instance()->scaleWidget(m_label, 1.0f, 1.0f, pointSize, false, QString());
}

TypingTextWidget::~TypingTextWidget() = default;

void TypingTextWidget::buildForm() {
    setObjectName(QStringLiteral("TypingTextWidget"));
    resize(278, 316);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setWindowTitle(QString());
    setStyleSheet(QString());
    setAutoFillBackground(false);
    setProperty("canMove", true);

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(10);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes the spare height, which pushes the bubble and the icon row to the
    // bottom of the window.
    m_verticalLayout->addItem(
        new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // A margin of -1 keeps the style's default for that side.
    m_vltText = new QVBoxLayout();
    m_vltText->setObjectName(QStringLiteral("vltText"));
    m_vltText->setSpacing(0);
    m_vltText->setContentsMargins(-1, 0, -1, -1);
    m_verticalLayout->addLayout(m_vltText);

    m_horizontalLayout = new QHBoxLayout();
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(0);
    m_horizontalLayout->setContentsMargins(-1, 0, 0, -1);
    m_labelIcon = new QLabel(this);
    m_labelIcon->setObjectName(QStringLiteral("label_icon"));
    m_labelIcon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_labelIcon->setMinimumSize(54, 54);
    m_labelIcon->setMaximumSize(54, 54);
    m_horizontalLayout->addWidget(m_labelIcon);

    m_label = new CustomLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_label->setMinimumSize(222, 54);
    m_label->setMaximumSize(16777215, 16777215);
    QFont titleFont = m_label->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    m_label->setFont(titleFont);
    m_label->setAlignment(Qt::AlignCenter);
    m_horizontalLayout->addWidget(m_label);
    m_verticalLayout->addLayout(m_horizontalLayout);
}

UISizeFactorTable TypingTextWidget::sizeTable() {
    using Row = QMap<double, UISizeFactor>;
    UISizeFactorTable table;
    table.insert(
        QStringLiteral("1920x1080"),
        Row{{100.0, {1.0, -1}}, {125.0, {1.0, -1}}, {150.0, {1.1, -1}}, {175.0, {1.3, -1}}});
    const Row row2560{{100.0, {1.2, 16}}, {125.0, {1.0, -1}}, {150.0, {1.2, -1}},
                      {175.0, {1.2, 14}}, {200.0, {1.5, 13}}, {225.0, {1.6, 12}}};
    table.insert(QStringLiteral("2560x1440"), row2560);
    // 2560x1600 reuses the 2560x1440 row and adds 250 and 300, both at (1.5, 12).
    Row row2560x1600 = row2560;
    row2560x1600.insert(250.0, {1.5, 12});
    row2560x1600.insert(300.0, {1.5, 12});
    table.insert(QStringLiteral("2560x1600"), row2560x1600);
    table.insert(QStringLiteral("2736x1824"), Row{{100.0, {1.6, 17}},
                                                  {125.0, {1.6, 17}},
                                                  {150.0, {1.6, 16}},
                                                  {175.0, {1.6, 16}},
                                                  {200.0, {1.6, 15}},
                                                  {225.0, {1.6, 15}},
                                                  {250.0, {1.7, 14}},
                                                  {300.0, {1.7, 14}}});
    table.insert(QStringLiteral("3840x2160"), Row{{100.0, {3.0, 26}},
                                                  {125.0, {2.2, 26}},
                                                  {150.0, {2.2, 26}},
                                                  {175.0, {2.2, 26}},
                                                  {200.0, {2.2, 18}},
                                                  {225.0, {2.2, 18}},
                                                  {250.0, {2.2, 18}},
                                                  {300.0, {1.8, 19}},
                                                  {350.0, {2.3, 19}}});
    return table;
}

QString TypingTextWidget::title() const {
    return m_label->info();
}

QString TypingTextWidget::text() const {
    return m_bubble->text();
}

int TypingTextWidget::level() const {
    return m_label->value();
}

void TypingTextWidget::setContext(DeviceContext* context) {
    // The base stores the context first, so m_context is current when the click handler later
    // reads it.
    ContextContainer::setContext(context);
    m_label->setContext(context);
    const QString typing = typingColor(context);
    // The typing colour gets a '#' prefixed; with an empty typing colour, the label keeps its
    // current bar colour.
    if (!typing.isEmpty())
        m_label->setBackColor(QColor(QLatin1Char('#') + typing));
    // The voice-search handler binds again with every context it is given: one connection, so
    // one click is one change.
    disconnect(m_clickConnection);
    m_clickConnection = connect(
        m_label, &CustomLabel::clicked, this,
        [this](QMouseEvent*) {
            // Reads m_context at click time, so the latest setContext decides which settings the
            // click edits; nothing happens without a context or its settings.
            DeviceContext* bound = m_context;
            if (!bound || !bound->setting)
                return;
            const QString field = QStringLiteral("asr_typingOutputMode");
            const int mode = bound->setting->value(field).toInt();
            // Only modes 3 and 4 swap, 4 to 3 and 3 to 4; any other mode is left as it is.
            if (mode == 4)
                bound->setting->setValue(field, QVariant(3));
            else if (mode == 3)
                bound->setting->setValue(field, QVariant(4));
        },
        Qt::DirectConnection);
}

QString TypingTextWidget::productTint() {
    QString tint = QString::fromLatin1(DefaultTint);
    const DeviceContext* device = RunEnv::currentDevice;
    if (device && device->productInfo) {
        const QString color = device->productInfo->backgroundColor;
        QLOG_DEBUG() << "productInfo->backgroundColor " << color;
        // A product colour abc123 becomes #abc123, and #abc123 is kept as it is. An empty colour
        // or a qlineargradient value leaves the default tint.
        if (!color.isEmpty() &&
            !color.startsWith(QLatin1String("qlineargradient"), Qt::CaseInsensitive))
            tint = color.startsWith(QLatin1Char('#')) ? color : QLatin1Char('#') + color;
    }
    return tint;
}

void TypingTextWidget::applyProductStyle(int functionType, const QString& title) {
    m_label->setInfo(title);
    m_functionType = functionType;
    m_labelIcon->setScaledContents(true);

    // The width fits the title label's text, the icon tile and 100 pixels of room; the height is
    // left as it is.
    const int width = QFontMetrics(m_label->font()).horizontalAdvance(m_label->text()) +
                      m_labelIcon->width() + 100;
    resize(width, height());
    adjustPosition();

    // m_tint is set even when the type has no icon, so tint() reports it either way.
    m_tint = productTint();
    const QString path = iconFor(functionType);
    if (path.isEmpty())
        return;
    const QPixmap icon(path);
    // The tile is the icon's size, filled with the tint, with the icon painted over it, so the
    // icon's transparent parts show the tint.
    QPixmap tile(icon.size());
    tile.fill(QColor(m_tint));
    QPainter painter(&tile);
    painter.drawPixmap(0, 0, icon);
    painter.end();
    m_labelIcon->setPixmap(tile);
}

void TypingTextWidget::adjustPosition() {
    // Uses the current size, so a call after a resize places the window by its new width.
    move(bottomRightPlacement(cursorScreenArea(), size()));
}

void TypingTextWidget::updateText(QString newText) {
    // An empty text also stops any pending hide, so timer_out cannot fire for a bubble that is
    // already hidden.
    if (newText.isEmpty() && m_hideTimer.isActive())
        m_hideTimer.stop();
    m_bubble->setVisible(!newText.isEmpty());
    // Visibility is set before this check, so repeating the last text still shows the bubble
    // without touching its text or size.
    if (newText == m_lastText)
        return;
    m_bubble->setText(newText);
    // adjustSize lets the word-wrapped bubble take the height of its new text.
    m_bubble->adjustSize();
    m_lastText = newText;
}

void TypingTextWidget::setTextColor(int volume) {
    // Both the value and the style are set on every call, so the title colour picks up the
    // context's current typing colour each time.
    m_label->setValue(volume);
    const QString typing = typingColor(m_context);
    const QString color =
        typing.isEmpty() ? QStringLiteral("rgba(237,115,0,1)") : QLatin1Char('#') + typing;
    m_label->setStyleSheet(QString::fromLatin1(kTitleColorStyle).arg(color));
}

void TypingTextWidget::showBubble() {
    // The level is reset before showing, so the title does not open at the last level.
    setTextColor(0);
    show();
}

void TypingTextWidget::hideBubble() {
    hide();
    setTextColor(0);
    m_bubble->setText(QString());
}

void TypingTextWidget::timer_out() {
    // Leaves m_lastText as it is, so a later updateText with the same text only shows the bubble
    // again.
    m_bubble->hide();
}
