/*
 * Tests how ZComboBox, the data containers, ZStackedWidget and ZColorComboBox bind to NotifyForm
 * fields. Each test checks both what the widget shows and, through the form's state and its
 * changes list, whether the widget wrote anything back. A box is filled with texts and item data
 * and bound to a field name. refresh then selects the item whose data equals the field, and user
 * selections write that item's data back. Containers hand their data list to the widgets
 * registered with them, and a stacked widget passes that list only to its current page.
 */
#include "FormData.h"

#include "qui/zwidgets/ZColorComboBox.h"
#include "qui/zwidgets/ZColorText.h"
#include "qui/zwidgets/ZComboBox.h"
#include "qui/zwidgets/ZStackedWidget.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

/// A page of a stacked widget: a plain container with one bound box.
class Page : public QWidget, public IZContainer {
public:
    // The box has no leading empty item and default index -1. It gets a field name but no data;
    // addBoundWidget makes the page's data list the box's list, so the page binds it later.
    explicit Page(QWidget* parent = nullptr) : QWidget(parent), box(this, false, -1) {
        box.addItems({QStringLiteral("a"), QStringLiteral("b")},
                     {QStringLiteral("x"), QStringLiteral("y")});
        box.setFieldNames({QStringLiteral("name")});
        addBoundWidget(&box);
    }
    ZComboBox box;
};

// The caller owns the returned box. Items a and b carry data x and y, and the box is bound to the
// form's name field, so a stored x selects index 0 and y selects index 1.
ZComboBox* boundBox(NotifyForm& form, int defaultIndex, bool editable = false) {
    auto* box = new ZComboBox(nullptr, false, defaultIndex);
    box->setEditable(editable);
    box->addItems({QStringLiteral("a"), QStringLiteral("b")},
                  {QStringLiteral("x"), QStringLiteral("y")});
    box->bind(&form, {QStringLiteral("name")});
    return box;
}

} // namespace

// One refresh scenario: the stored field text, the box's default index, whether it is editable,
// and the expected index, field text and shown text after refresh.
struct RefreshCase {
    const char* label;
    QString stored;
    int defaultIndex;
    bool editable;
    int expectedIndex;
    QString expectedStored;
    QString expectedEditText;
};

TEST(ZWidgetsBinding, RefreshShowsTheFieldAndWritesOnlyADefaultForANullValue) {
    // Trace of "null with default 0": name is empty, so refresh picks the default index 0 and
    // writes its data x. That is one change, and the form becomes Modified.
    const RefreshCase cases[] = {
        // A value that is shown is never written back.
        {"match", QStringLiteral("y"), 0, false, 1, QStringLiteral("y"), QStringLiteral("b")},
        // Empty text is the null value: the default item is chosen and written.
        {"null with default 0", QString(), 0, false, 0, QStringLiteral("x"), QStringLiteral("a")},
        {"null with default -1", QString(), -1, false, -1, QString(), QString()},
        {"no match, default -1", QStringLiteral("zz"), -1, false, -1, QStringLiteral("zz"),
         QString()},
        {"no match, editable shows it", QStringLiteral("zz"), -1, true, -1, QStringLiteral("zz"),
         QStringLiteral("zz")},
        {"no match, default 1", QStringLiteral("zz"), 1, false, 1, QStringLiteral("zz"),
         QStringLiteral("b")},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.label);
        NotifyForm form;
        form.name = c.stored;
        std::unique_ptr<ZComboBox> box(boundBox(form, c.defaultIndex, c.editable));
        // The selection is elsewhere before the refresh, as after an earlier record.
        box->blockSignals(true);
        // Signals are blocked, so moving the selection here writes nothing. It moves to 1 when the
        // default is 0 and to 0 otherwise, so the refresh always has to change the index.
        box->setCurrentIndex(c.defaultIndex == 0 ? 1 : 0);
        box->blockSignals(false);
        // Only an empty stored value with a usable default leads to a write. "no match, default 1"
        // shows b at index 1 but leaves zz stored.
        const bool writes = c.stored.isEmpty() && c.defaultIndex >= 0;
        box->refresh();
        EXPECT_EQ(box->currentIndex(), c.expectedIndex);
        EXPECT_EQ(form.name, c.expectedStored);
        EXPECT_EQ(box->currentText(), c.expectedEditText);
        // New means the form was never touched; any write through the listener would make it
        // Modified.
        EXPECT_EQ(form.state(), writes ? int(DataCore::Modified) : int(DataCore::New));
        EXPECT_EQ(form.changes.size(), writes ? 1 : 0);
    }
}

TEST(ZWidgetsBinding, UserChoicesWriteTheItemData) {
    NotifyForm form;
    std::unique_ptr<ZComboBox> box(boundBox(form, -1));
    // The user-style change emits the index signal, and the bound box writes the item data y, not
    // the text b.
    box->setCurrentIndex(1);
    EXPECT_EQ(form.name, QStringLiteral("y"));
    EXPECT_EQ(form.state(), int(DataCore::Modified));
    EXPECT_EQ(form.changes, QStringList{QStringLiteral("name")});

    // An unbound box writes nothing.
    NotifyForm other;
    ZComboBox unbound(nullptr, false, -1);
    unbound.addItems({QStringLiteral("a")}, {QStringLiteral("x")});
    unbound.setCurrentIndex(0);
    EXPECT_TRUE(other.changes.isEmpty());
}

TEST(ZWidgetsBinding, TypingInAnEditableBoxWritesOnlyAMatchingItemText) {
    NotifyForm form;
    form.name = QStringLiteral("x");
    std::unique_ptr<ZComboBox> box(boundBox(form, -1, true));
    box->refresh();
    box->show();
    // Typing zzz matches no item text, so the field keeps x and no change is recorded.
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("zzz"));
    EXPECT_EQ(form.name, QStringLiteral("x")) << "unmatched typing writes nothing";
    EXPECT_TRUE(form.changes.isEmpty());

    box->lineEdit()->clear();
    // B matches the item text b ignoring case, so index 1 is selected and its data y is written.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("B"));
    EXPECT_EQ(form.name, QStringLiteral("y")) << "texts match ignoring case";
    EXPECT_EQ(box->currentIndex(), 1);
}

TEST(ZWidgetsBinding, FillingABoundBoxKeepsItsFieldButQtSignalsStillFire) {
    NotifyForm form;
    form.name = QStringLiteral("kept");
    ZComboBox box(nullptr, false, -1);
    box.bind(&form, {QStringLiteral("name")});
    // The spy shows that Qt's own signals are not suppressed while the box fills.
    QSignalSpy texts(&box, &QComboBox::currentTextChanged);
    box.addItems({QStringLiteral("a"), QStringLiteral("b")},
                 {QStringLiteral("x"), QStringLiteral("y")});
    // Default -1 wins after the fill, although Qt briefly made item a current.
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_GE(texts.size(), 1) << "the first item became current for a moment";
    box.clearItems();
    box.addItems({QStringLiteral("c")});
    box.clearItems();
    // Neither filling nor clearing wrote to the field, even with the bound box's signals firing.
    EXPECT_EQ(form.name, QStringLiteral("kept"));
    EXPECT_EQ(form.state(), int(DataCore::New));
    EXPECT_TRUE(form.changes.isEmpty());
}

TEST(ZWidgetsBinding, ItemsTakeTheirDataOnlyFromAListOfEqualLength) {
    ZComboBox box(nullptr, false, -1);
    // Texts and data have the same length, so the data is used by position. The empty text is
    // skipped, but its value 2 is consumed, which leaves a with 1 and b with 3.
    box.addItems({QStringLiteral("a"), QString(), QStringLiteral("b")},
                 {1, 2, 3}); // three and three: the empty text still takes its slot
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemData(0), QVariant(1));
    EXPECT_EQ(box.itemData(1), QVariant(3));
    box.clearItems();
    // The lengths differ, two texts against three values, so the data list is ignored and each
    // item's data is its own text.
    box.addItems({QStringLiteral("a"), QStringLiteral("b")}, {1, 2, 3});
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemData(0), QVariant(QStringLiteral("a")));
    EXPECT_EQ(box.itemData(1), QVariant(QStringLiteral("b")));

    EXPECT_FALSE(box.selectData(QStringLiteral("A"))) << "exact, case-sensitive";
    EXPECT_EQ(box.currentIndex(), -1);
    // The spy checks that selectData moves the selection without emitting currentIndexChanged.
    QSignalSpy changed(&box, qOverload<int>(&QComboBox::currentIndexChanged));
    EXPECT_TRUE(box.selectData(QStringLiteral("b")));
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_TRUE(changed.isEmpty());
}

TEST(ZWidgetsBinding, TheEmptyItemGoesFirstOnceAndClearingAnEmptyBoxChangesNothing) {
    // The second argument puts an empty item first, and default index 0 selects that empty item.
    ZComboBox box(nullptr, true, 0);
    box.addItems({QStringLiteral("a")});
    box.addItems({QStringLiteral("b")});
    // The empty item is added only once across the two fills: one empty item plus a and b.
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), QString());
    EXPECT_EQ(box.itemData(0), QVariant(QString()));
    EXPECT_EQ(box.currentIndex(), 0);
    // Clearing drops the empty item and its flag and leaves no selection.
    box.clearItems();
    EXPECT_FALSE(box.isEmptyItemAdded());
    EXPECT_EQ(box.currentIndex(), -1);
    // Clearing an already empty box must leave the index at -1.
    box.clearItems();
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST(ZWidgetsBinding, ObjectItemsReadTheirTwoFields) {
    NotifyForm one;
    one.count = 7;
    one.name = QStringLiteral("seven");
    NotifyForm two;
    two.count = 9;
    two.name = QStringLiteral("nine");
    NotifyForm bound;
    ZComboBox box(nullptr, false, 1);
    box.bind(&bound, {QStringLiteral("count")});
    // Each item takes its text from name and its data from count. Default index 1 selects nine
    // without writing to bound.
    box.addObjectItems({&one, &two}, QStringLiteral("count"), QStringLiteral("name"));
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(1), QStringLiteral("nine"));
    EXPECT_EQ(box.itemData(1), QVariant(9));
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_TRUE(bound.changes.isEmpty());
}

TEST(ZWidgetsBinding, ContainersHandTheirListToTheirWidgets) {
    NotifyForm first;
    NotifyForm second;
    first.name = QStringLiteral("y");
    second.name = QStringLiteral("x");
    IZContainer container;
    ZComboBox box(nullptr, false, -1);
    box.addItems({QStringLiteral("a"), QStringLiteral("b")},
                 {QStringLiteral("x"), QStringLiteral("y")});
    box.setFieldNames({QStringLiteral("name")});
    container.addBoundWidget(&box);
    // The null pointer is not registered, so only the box remains.
    container.addBoundWidget(nullptr);
    ASSERT_EQ(container.boundWidgets().size(), 1);

    // With true the container's list is replaced, as the later list checks show, and the list is
    // passed to the box. first.name y selects index 1.
    container.addData(&first, true);
    container.refresh();
    EXPECT_EQ(box.currentIndex(), 1);

    // A null object changes no list but still rebinds the widgets to the container's.
    box.dataList().clear();
    container.addData(nullptr, true);
    ASSERT_EQ(container.dataList().size(), 1);
    ASSERT_EQ(box.dataList().size(), 1);
    EXPECT_EQ(box.dataList().first(), &first);

    // The list is replaced by second, whose x selects index 0.
    container.addData(&second, true);
    container.refresh();
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.dataList(), QVector<DataCore*>{&second});

    // With false the object is appended rather than replacing, and the order is kept.
    container.bindData({&first}, false);
    EXPECT_EQ(container.dataList(), (QVector<DataCore*>{&second, &first}));
    // The validation name is passed on to every bound widget.
    container.setValidation(QStringLiteral("Strict"));
    EXPECT_EQ(box.validation(), QStringLiteral("Strict"));
    // Only the widgets' lists are emptied; the container keeps its own.
    container.clearChildData();
    EXPECT_TRUE(box.isEmpty());
    EXPECT_FALSE(container.isEmpty());
}

TEST(ZWidgetsBinding, OwnedObjectsAreDeletedAndCountForModified) {
    // The container starts without ownership, so removal leaves outside alive.
    IDataContainer container;
    auto* owned = new NotifyForm;
    NotifyForm outside;
    container.addData(&outside, false);
    EXPECT_FALSE(container.isModified());
    container.removeData(&outside, true); // not owned: only removed
    // From here on the container deletes the objects it removes or clears.
    container.setOwnsData(true);
    container.addData(owned, false);
    EXPECT_FALSE(container.isModified());
    // setValue goes through the reflection and marks owned Modified. The container counts as
    // modified once one of its objects is.
    owned->setValue(QStringLiteral("count"), QVariant(3));
    EXPECT_TRUE(container.isModified());
    container.removeData(&outside, true); // absent: nothing
    EXPECT_EQ(container.dataList().size(), 1);
    // Deletes owned, because ownership was on when it was added.
    container.clearData(); // deletes owned; a sanitiser run would flag a leak otherwise
    EXPECT_TRUE(container.isEmpty());
}

TEST(ZWidgetsBinding, StackedPagesBindOnlyTheCurrentPage) {
    NotifyForm form;
    form.name = QStringLiteral("y");
    ZStackedWidget stack;
    auto* first = new Page;
    auto* second = new Page;
    EXPECT_EQ(stack.addPage(first), 0);
    EXPECT_EQ(stack.addPage(second), 1);
    // The page added last becomes current.
    EXPECT_EQ(stack.currentContainer(), second);
    EXPECT_EQ(stack.currentIndex(), 1);

    // The data goes to the current page only, second. first stays unbound, and the stack's own
    // list stays empty.
    stack.addData(&form, true);
    stack.refresh();
    EXPECT_EQ(second->box.currentIndex(), 1);
    EXPECT_TRUE(first->box.isEmpty());
    EXPECT_TRUE(stack.isEmpty()) << "the stack keeps no data of its own";

    // Index 5 is out of range, so page 1 stays current. Selecting page 1 then is no switch and
    // clears nothing.
    stack.setCurrentPage(5);
    stack.setCurrentPage(1);
    EXPECT_FALSE(second->box.isEmpty()) << "the current page is not cleared again";

    // Binding first by hand gives the coming switch something to clear.
    first->box.bind(&form, {QStringLiteral("name")});
    stack.setCurrentPage(0);
    EXPECT_EQ(stack.currentIndex(), 0);
    EXPECT_EQ(stack.currentContainer(), first);
    EXPECT_TRUE(first->box.isEmpty()) << "switching clears the new page's widgets";
    // Replacing the data binds the now current first page; y selects index 1.
    stack.bindData({&form}, true);
    stack.refresh();
    EXPECT_EQ(first->box.currentIndex(), 1);
}

TEST(ZWidgetsBinding, TheColourBoxShowsAndWritesColours) {
    ZColorComboBox box;
    // The box comes filled with 18 colours, each with its colour as data.
    ASSERT_EQ(box.count(), 18);
    EXPECT_EQ(box.itemText(0), QStringLiteral("黑"));
    EXPECT_EQ(box.itemText(17), QStringLiteral("暗黄"));
    EXPECT_EQ(box.itemData(5), QVariant(QColor(Qt::red)));
    EXPECT_EQ(box.itemData(14), QVariant(QColor(Qt::black)));
    // Each swatch is a 16 by 12 pixmap filled with its item's colour; the bottom-right pixel
    // proves the fill reaches the edge.
    const QImage swatch = box.itemIcon(7).pixmap(16, 12).toImage();
    EXPECT_EQ(box.itemIcon(7).availableSizes().value(0), QSize(16, 12));
    EXPECT_EQ(swatch.pixelColor(15, 11), QColor(Qt::blue));

    NotifyForm form;
    // Hex text is matched by colour value, which finds red at index 5.
    form.name = QStringLiteral("#ff0000");
    box.bind(&form, {QStringLiteral("name")});
    box.refresh();
    EXPECT_EQ(box.currentIndex(), 5);
    // This text does not parse as a colour, so refresh selects nothing and writes nothing.
    form.name = QStringLiteral("Qt::red");
    box.refresh();
    EXPECT_EQ(box.currentIndex(), -1) << "texts with Qt carry no colour";
    EXPECT_TRUE(form.changes.isEmpty());
    // Picking an item writes its colour as text that QColor parses back to blue.
    box.setCurrentIndex(7);
    EXPECT_EQ(QColor(form.name), QColor(Qt::blue));
}

TEST(ZWidgetsBinding, ColourTexts) {
    // Colour names and hex texts parse; texts with a Qt prefix or other words give an invalid
    // colour.
    EXPECT_EQ(colorFromText(QStringLiteral("red")), QColor(Qt::red));
    EXPECT_EQ(colorFromText(QStringLiteral("#00ff00")), QColor(Qt::green));
    EXPECT_FALSE(colorFromText(QStringLiteral("Qt::red")).isValid());
    EXPECT_FALSE(colorFromText(QStringLiteral("qt red")).isValid());
    EXPECT_FALSE(colorFromText(QStringLiteral("no colour")).isValid());
}
