#include "qui/zwidgets/ZCheckBox.h"

#include <QSignalBlocker>

ZCheckBox::ZCheckBox(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::stateChanged, this, &ZCheckBox::CheckBox_stateChanged);
}

ZCheckBox::~ZCheckBox() = default;

void ZCheckBox::refresh() {
    if (!isBound())
        return;
    QVariant value;
    if (!fieldValue(value)) {
        const QSignalBlocker blocker(this);
        setChecked(false);
        return;
    }
    // Signals stay on for listeners of the box; the flag keeps the value from going back.
    m_updating = true;
    setChecked(value.toInt() != 0);
    m_updating = false;
}

void ZCheckBox::CheckBox_stateChanged(int state) {
    if (m_updating)
        return;
    writeVariant(QVariant(state != Qt::Unchecked ? 1 : 0));
}
