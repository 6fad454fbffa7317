/*
 * Builds a row of a check box followed by an expanding spacer. Clickable labels and info icons are
 * inserted just before the spacer, so they stay packed to the left behind the box. The box's state
 * changes and each added clickable label's clicks are re-emitted as the row's own signals, so
 * listeners connect to the row rather than to its children.
 */
#include "qui/control/CheckBoxItem.h"

#include "qui/control/ClickableLabel.h"
#include "qui/control/InfoLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSpacerItem>

CheckBoxItem::CheckBoxItem(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CheckBoxItem"));
    resize(433, 22);
    setMinimumHeight(20);
    setMaximumHeight(40);
    setWindowTitle(QString());
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("hlt"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_checkBox = new QCheckBox(this);
    m_checkBox->setObjectName(QStringLiteral("cbItem"));
    m_layout->addWidget(m_checkBox);
    // The spacer must stay the layout's last item, because append inserts at count() - 1.
    m_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    connect(m_checkBox, &QCheckBox::stateChanged, this, &CheckBoxItem::checkBoxStateChanged);
}

CheckBoxItem::~CheckBoxItem() = default;

void CheckBoxItem::setText(const QString& text) {
    m_checkBox->setText(text);
}

void CheckBoxItem::hideCheckBox() {
    m_checkBox->hide();
}

void CheckBoxItem::append(QWidget* widget) {
    // With only the box and the spacer, count() is 2, so the first addition goes to index 1,
    // between them. The next addition goes to index 2, after the first.
    m_layout->insertWidget(m_layout->count() - 1, widget);
}

ClickableLabel* CheckBoxItem::addClickableLabel(const QString& text) {
    auto* label = new ClickableLabel(this);
    label->setText(text);
    append(label);
    connect(label, &ClickableLabel::clicked, this, &CheckBoxItem::clickableLabelClick);
    return label;
}

InfoLabel* CheckBoxItem::addInfoLabel(const QString& tooltip, int duration) {
    auto* label = new InfoLabel(this);
    label->setToolTip(tooltip);
    label->setToolTipDuration(duration);
    append(label);
    return label;
}

void CheckBoxItem::checkBoxStateChanged(int state) {
    emit checkItem_checkStateChanged(state);
}

void CheckBoxItem::clickableLabelClick(QMouseEvent* e) {
    emit checkItem_labelClick(e);
}
