/*
 * Offers a fixed list of colours, each item showing a swatch and a translated name and carrying
 * its QColor as data. The base combo box connects its text-change signal to a virtual slot, so the
 * override here receives it and writes the chosen item's colour. Refresh goes the other way: it
 * turns the field's text into a colour and selects the first item with equal data.
 */
#include "qui/zwidgets/ZColorComboBox.h"

#include "qui/zwidgets/ZColorText.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

struct ColourItem {
    const char* text;
    Qt::GlobalColor colour;
};

// Black appears twice on purpose: the list is the one users know.
const ColourItem kColours[] = {
    {QT_TRANSLATE_NOOP("TUI", "黑"), Qt::black},
    {QT_TRANSLATE_NOOP("TUI", "白"), Qt::white},
    {QT_TRANSLATE_NOOP("TUI", "深灰"), Qt::darkGray},
    {QT_TRANSLATE_NOOP("TUI", "灰"), Qt::gray},
    {QT_TRANSLATE_NOOP("TUI", "浅灰"), Qt::lightGray},
    {QT_TRANSLATE_NOOP("TUI", "红"), Qt::red},
    {QT_TRANSLATE_NOOP("TUI", "绿"), Qt::green},
    {QT_TRANSLATE_NOOP("TUI", "蓝"), Qt::blue},
    {QT_TRANSLATE_NOOP("TUI", "青"), Qt::cyan},
    {QT_TRANSLATE_NOOP("TUI", "洋红"), Qt::magenta},
    {QT_TRANSLATE_NOOP("TUI", "黄"), Qt::yellow},
    {QT_TRANSLATE_NOOP("TUI", "暗红"), Qt::darkRed},
    {QT_TRANSLATE_NOOP("TUI", "墨绿"), Qt::darkGreen},
    {QT_TRANSLATE_NOOP("TUI", "深蓝"), Qt::darkBlue},
    {QT_TRANSLATE_NOOP("TUI", "黑"), Qt::black},
    {QT_TRANSLATE_NOOP("TUI", "深青"), Qt::darkCyan},
    {QT_TRANSLATE_NOOP("TUI", "紫红"), Qt::darkMagenta},
    {QT_TRANSLATE_NOOP("TUI", "暗黄"), Qt::darkYellow},
};

} // namespace

ZColorComboBox::ZColorComboBox(QWidget* parent) : ZComboBox(parent, false, -1) {
    for (const ColourItem& item : kColours) {
        QPixmap swatch(16, 12);
        const QColor colour(item.colour);
        swatch.fill(colour);
        // The data is the QColor itself, so selection and write-back compare colours, not names.
        addItem(QIcon(swatch), QCoreApplication::translate("TUI", item.text), colour);
    }
}

ZColorComboBox::~ZColorComboBox() = default;

void ZColorComboBox::refresh() {
    QVariant value;
    // Signals stay on here, so a default that is a real item is written back; with the
    // constructor's -1 the selection clears and the slot writes nothing.
    if (isBound() && !fieldValue(value)) {
        setCurrentIndex(defaultIndex);
        return;
    }
    const QSignalBlocker blocker(this);
    if (!isBound()) {
        setCurrentIndex(defaultIndex);
        return;
    }
    const QVariant colour(colorFromText(value.toString()));
    // The first equal item wins, so black always selects index 0 and never its second entry; red
    // selects index 5.
    for (int i = 0; i < count(); ++i) {
        if (itemData(i) == colour) {
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(defaultIndex);
}

void ZColorComboBox::ComboBox_currentTextChanged(const QString& text) {
    Q_UNUSED(text);
    if (filling || !isBound())
        return;
    const int index = currentIndex();
    if (index >= 0 && index < count())
        writeVariant(itemData(index));
}
