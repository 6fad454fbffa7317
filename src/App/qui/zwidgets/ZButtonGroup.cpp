/*
 * Binds a button group to an integer field of its first data object, using button ids as the
 * values. refresh checks the button whose id equals the field's value. Clicking a button writes
 * that button's id back to the field, but only if the object has the field.
 */
#include "qui/zwidgets/ZButtonGroup.h"

#include "orm/data/DataCore.h"

#include <QAbstractButton>
#include <QSignalBlocker>

ZButtonGroup::ZButtonGroup(QObject* parent) : QButtonGroup(parent) {
    connect(this, &QButtonGroup::idClicked, this, &ZButtonGroup::ButtonGroup_buttonClicked);
}

ZButtonGroup::~ZButtonGroup() = default;

void ZButtonGroup::refresh() {
    if (!isBound())
        return;
    // The group's own signals are blocked while the check state changes, and the blocker releases
    // them at return.
    const QSignalBlocker blocker(this);
    const int value = object()->value(fieldName()).toInt();
    for (QAbstractButton* button : buttons()) {
        // When no id matches the value, the current check state is left as it is.
        if (id(button) == value) {
            button->setChecked(true);
            return;
        }
    }
}

void ZButtonGroup::ButtonGroup_buttonClicked(int id) {
    // Without the hasField test, a click on a group bound to a missing field would try to write to
    // it.
    if (isBound() && object()->hasField(fieldName()))
        writeVariant(QVariant(id));
}
