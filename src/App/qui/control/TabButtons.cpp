/*
 * Builds a strip of five glyph labels (back, next, home, refresh, close) between two expanding
 * spacers. Each label's clicked signal is forwarded straight to its matching tab signal. The
 * glyphs come from the "iconfont" family: setIconSize sets that font and each label's single code
 * point, and it replaces the placeholder text the constructor first gives the labels. The close
 * glyph starts hidden, and the strip has a fixed width of 100.
 */
#include "qui/control/TabButtons.h"

#include "qui/control/ClickableLabel.h"
#include "util/iconhelper.h"

#include <QHBoxLayout>
#include <QSpacerItem>

TabButtons::TabButtons(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TabButtons"));
    resize(155, 24);
    setWindowTitle(QString());
    setWindowOpacity(0.0);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Each label gets a placeholder text that stands only until setIconSize swaps in its glyph.
    const auto make = [this, layout](const char* name, const char* text) {
        auto* label = new ClickableLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        label->setText(QLatin1String(text));
        layout->addWidget(label);
        return label;
    };
    m_back = make("lbIconBack", "back");
    m_next = make("lbIconNext", "next");
    m_home = make("lbIconHome", "home");
    m_fresh = make("lbIconFresh", "fresh");
    m_close = make("lbIconClose", "close");
    layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Layout index 0 is the leading spacer, 1 to 5 are the labels and 6 is the trailing spacer.
    // Stretches 1 and 2 send one third of the free width to the left and two thirds to the right.
    layout->setStretch(0, 1);
    layout->setStretch(6, 2);

    setStyleSheet(QStringLiteral("QWidget { background-color: transparent; }"));
    // QString::arg fills both %1 markers with "12", so the pressed and hover states share one
    // point size.
    const QString labelStyle =
        QStringLiteral("QLabel {    background-color: transparent;    color: #FFF; } "
                       "QLabel:pressed {   color: #EEE;    font-size: %1pt; }"
                       "QLabel:hover {   color: #999;    font-size: %1pt; }")
            .arg(QStringLiteral("12"));
    // The family is registered by the icon helper.
    IconHelper::instance();
    // This must run after all five labels exist, because it writes to every one of them.
    setIconSize(12);
    for (ClickableLabel* label : {m_back, m_next, m_home, m_fresh, m_close})
        label->setStyleSheet(labelStyle);

    // Direct connections make each tab signal fire synchronously, inside the label's click
    // emission.
    connect(m_back, &ClickableLabel::clicked, this, &TabButtons::tabBack, Qt::DirectConnection);
    connect(m_next, &ClickableLabel::clicked, this, &TabButtons::tabNext, Qt::DirectConnection);
    connect(m_home, &ClickableLabel::clicked, this, &TabButtons::tabHome, Qt::DirectConnection);
    connect(m_fresh, &ClickableLabel::clicked, this, &TabButtons::tabFresh, Qt::DirectConnection);
    connect(m_close, &ClickableLabel::clicked, this, &TabButtons::tabClose, Qt::DirectConnection);

    // The close glyph is hidden at start-up, so only four glyphs show until a caller shows it.
    m_close->hide();
    setFixedWidth(100);
}

void TabButtons::setIconSize(int pointSize) {
    QFont font(QStringLiteral("iconfont"));
    font.setPointSize(pointSize);
    // Each row pairs a label with its code point in the icon font, so all five get the same font
    // and size in one pass.
    const struct {
        ClickableLabel* label;
        ushort glyph;
    } rows[] = {
        {m_back, 0xE8D7}, {m_next, 0xE8F4}, {m_home, 0xEA4E}, {m_fresh, 0xE8E8}, {m_close, 0xEB9D}};
    for (const auto& row : rows) {
        row.label->setFont(font);
        row.label->setText(QString(QChar(row.glyph)));
    }
}
