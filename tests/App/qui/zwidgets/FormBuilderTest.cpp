/*
 * Checks ZGroupBox's form building: how rows of label, editor and spacer fill a grid across then
 * down the set number of columns, how editor sizes follow span and rows, and how rows come from a
 * Reflection or from field lists, with the editor chosen by each field's type. Widgets bound to
 * field names are kept in boundWidgets, addData attaches a record, refresh fills the editors from
 * it, and changing an editor writes back to the record.
 */
#include "FormData.h"

#include "qui/zwidgets/ZCheckBox.h"
#include "qui/zwidgets/ZComboBox.h"
#include "qui/zwidgets/ZDateTimeEdit.h"
#include "qui/zwidgets/ZGroupBox.h"
#include "qui/zwidgets/ZTextBox.h"
#include "qui/zwidgets/ZTextEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

#include <gtest/gtest.h>

namespace {

/// A record with a paging field among its own.
class PagedRecord : public NotifyData {
public:
    // Registered like the other fields, but building from the reflection leaves it out.
    int pageSize = 10;
    QString name;
    int id = 0;
    DataCore* clone() const override { return new PagedRecord(*this); }
    // Built once on first call and shared by every PagedRecord, with fields added as pageSize,
    // name, id.
    const Reflection* reflection() const override {
        static Reflection* const r = [] {
            static Reflection reflection(QStringLiteral("PagedRecord"));
            reflection.addField(
                new Meta_Field_int(&PagedRecord::pageSize, QStringLiteral("pageSize")));
            reflection.addField(new Meta_Field_QString(&PagedRecord::name, QStringLiteral("name")));
            reflection.addField(new Meta_Field_int(&PagedRecord::id, QStringLiteral("id")));
            return &reflection;
        }();
        return r;
    }
};

// Returns the item's cell as column in x and row in y, or -1,-1 when the item is not in the grid.
QPoint cell(QGridLayout* grid, QLayoutItem* item) {
    for (int i = 0; i < grid->count(); ++i) {
        if (grid->itemAt(i) == item) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            return QPoint(column, row);
        }
    }
    return QPoint(-1, -1);
}

QPoint cellOf(QGridLayout* grid, QWidget* widget) {
    return cell(grid, grid->itemAt(grid->indexOf(widget)));
}

QStringList labelTexts(ZGroupBox& box) {
    QStringList texts;
    for (int i = 0; i < box.grid()->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(box.grid()->itemAt(i)->widget()))
            texts << label->text();
    }
    return texts;
}

} // namespace

// Each field takes three grid columns, label, editor and a 20x20 spacer, so the second field
// starts at column 3 and the third wraps to row 1; each field also adds a 1000x10 spacer at column
// 7 of its row. rowCount counts fields, not grid rows: three fields on two rows give 3. Labels get
// a colon, width 120 and right-top alignment.
TEST(FormBuilder, TwoColumnsPlaceFieldsAcrossThenDown) {
    ZGroupBox box;
    box.setColumns(2);
    QLabel* labels[3];
    ZTextBox* editors[3];
    for (int i = 0; i < 3; ++i)
        editors[i] =
            box.addTextRow(QStringLiteral("name"), QStringLiteral("n"), 1, 1, true, &labels[i]);
    EXPECT_EQ(cellOf(box.grid(), labels[0]), QPoint(0, 0));
    EXPECT_EQ(cellOf(box.grid(), editors[0]), QPoint(1, 0));
    EXPECT_EQ(cellOf(box.grid(), labels[1]), QPoint(3, 0));
    EXPECT_EQ(cellOf(box.grid(), editors[1]), QPoint(4, 0));
    EXPECT_EQ(cellOf(box.grid(), labels[2]), QPoint(0, 1));
    EXPECT_EQ(box.rowCount(), 3);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("n:"));
    EXPECT_EQ(labels[0]->width(), 120);
    EXPECT_EQ(labels[0]->alignment(), Qt::AlignRight | Qt::AlignTop);

    QList<QPoint> wide;
    QList<QPoint> narrow;
    for (int i = 0; i < box.grid()->count(); ++i) {
        QSpacerItem* spacer = box.grid()->itemAt(i)->spacerItem();
        if (!spacer)
            continue;
        if (spacer->sizeHint() == QSize(1000, 10))
            wide << cell(box.grid(), spacer);
        else if (spacer->sizeHint() == QSize(20, 20))
            narrow << cell(box.grid(), spacer);
    }
    EXPECT_EQ(wide, (QList<QPoint>{{7, 0}, {7, 0}, {7, 1}}));
    EXPECT_EQ(narrow, (QList<QPoint>{{2, 0}, {5, 0}, {2, 1}}));

    box.setColumns(0);
    EXPECT_EQ(box.columns(), 1) << "the placement divides by it";
    box.addTextRow(QStringLiteral("name"), QStringLiteral("n"));
    EXPECT_EQ(box.rowCount(), 4);
}

// A 200-wide editor is fixed at 200 over one column and 400 over two, while 40 over three gives
// 150 rather than 120. A width of 0 leaves the editor unbounded.
TEST(FormBuilder, EditorSizesFollowSpanAndRows) {
    struct Case {
        int editorWidth;
        int span;
        int expectedWidth;
    };
    const Case cases[] = {{200, 1, 200}, {200, 2, 400}, {40, 3, 150}};
    for (const Case& c : cases) {
        ZGroupBox box;
        box.setSizes(20, c.editorWidth, 120);
        ZTextBox* editor = box.addTextRow(QStringLiteral("name"), QStringLiteral("n"), 1, c.span);
        EXPECT_EQ(editor->minimumWidth(), c.expectedWidth);
        EXPECT_EQ(editor->maximumWidth(), c.expectedWidth);
    }
    ZGroupBox box;
    ZTextEdit* edit = box.addTextEditRow(QStringLiteral("name"), QStringLiteral("n"), 3, 2);
    EXPECT_EQ(edit->maximumHeight(), 120);
    EXPECT_EQ(edit->minimumHeight(), 120);
    box.setSizes(20, 0, 120);
    ZTextBox* natural = box.addTextRow(QStringLiteral("name"), QStringLiteral("n"));
    EXPECT_EQ(natural->maximumWidth(), QWIDGETSIZE_MAX);
}

// Building from the reflection yields id then name, not the registration order, and skips
// pageSize; bound widgets follow the labels' order. The int editor allows 11 characters.
TEST(FormBuilder, BuildingFromTheRegistrySkipsPagingKeys) {
    ZGroupBox box;
    PagedRecord record;
    box.buildFromReflection(record.reflection());
    EXPECT_EQ(labelTexts(box), (QStringList{QStringLiteral("id:"), QStringLiteral("name:")}));
    ASSERT_EQ(box.boundWidgets().size(), 2);
    record.id = 5;
    record.name = QStringLiteral("pelorin");
    box.addData(&record, true);
    box.refresh();
    EXPECT_EQ(dynamic_cast<ZTextBox*>(box.boundWidgets().at(0))->text(), QStringLiteral("5"));
    EXPECT_EQ(dynamic_cast<ZTextBox*>(box.boundWidgets().at(1))->text(), QStringLiteral("pelorin"));
    EXPECT_EQ(dynamic_cast<ZTextBox*>(box.boundWidgets().at(0))->maxLength(), 11);
}

// When the label count does not match the field count, field names serve as labels; when it does,
// an unknown field still uses up its label, so B is dropped with it. A null reflection adds
// nothing.
TEST(FormBuilder, BuildingFromFieldsUsesLabelsOnlyOnePerField) {
    ZGroupBox mismatched;
    mismatched.buildFromFields(NotifyForm::formReflection(), QStringLiteral("count,name"),
                               QStringLiteral("x"));
    EXPECT_EQ(labelTexts(mismatched),
              (QStringList{QStringLiteral("count:"), QStringLiteral("name:")}));
    ZGroupBox matched;
    matched.buildFromFields(NotifyForm::formReflection(), QStringLiteral("count,nothing,name"),
                            QStringLiteral("A,B,C"));
    EXPECT_EQ(labelTexts(matched), (QStringList{QStringLiteral("A:"), QStringLiteral("C:")}))
        << "an unknown field adds no row";
    EXPECT_EQ(matched.addField(nullptr, QStringLiteral("count"), QStringLiteral("c")), nullptr);
}

// Int and double fields get text boxes, a bool a check box, a string a text box, and the date
// field a date-time edit that starts at the current time and stays disabled until a record is
// attached.
TEST(FormBuilder, EditorsFollowTheTypeCode) {
    ZGroupBox box;
    const Reflection* r = NotifyForm::formReflection();
    EXPECT_NE(dynamic_cast<ZTextBox*>(box.addField(r, "count", "c")), nullptr);
    EXPECT_NE(dynamic_cast<ZTextBox*>(box.addField(r, "ratio", "r")), nullptr);
    EXPECT_NE(dynamic_cast<ZCheckBox*>(box.addField(r, "flag", "f")), nullptr);
    EXPECT_NE(dynamic_cast<ZTextBox*>(box.addField(r, "name", "n")), nullptr);
    QLabel* label = nullptr;
    auto* when = dynamic_cast<ZDateTimeEdit*>(box.addField(r, "WHEN", "w", 1, 1, &label));
    ASSERT_NE(when, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("w:"));
    EXPECT_FALSE(when->isEnabled()) << "type 4 waits for a record";
    EXPECT_LE(qAbs(when->dateTime().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(when->fieldNameList(), QStringList{QStringLiteral("WHEN")});

    // Refresh parses the record's date string into the editor and enables it, without writing any
    // change back to the record.
    NotifyForm form;
    form.when = QStringLiteral("2020-01-01 10:00:00");
    box.addData(&form, true);
    box.refresh();
    EXPECT_TRUE(when->isEnabled());
    EXPECT_EQ(when->dateTime(), QDateTime(QDate(2020, 1, 1), QTime(10, 0)));
    EXPECT_TRUE(form.changes.isEmpty()) << "filling the form writes nothing";
}

// The combo of a text-and-combo row sits two columns in on the third row and binds no field;
// setEditable reaches labels, buttons and every editor, and reverses fully.
TEST(FormBuilder, SetEditableReachesLabelsButtonsAndEditors) {
    ZGroupBox box;
    QLabel* label = nullptr;
    ZTextBox* text =
        box.addTextRow(QStringLiteral("name"), QStringLiteral("n"), 1, 1, true, &label);
    QPushButton* button = box.addButtonRow(QStringLiteral("b"), QStringLiteral("Go"));
    ZTextBox* withCombo = nullptr;
    ZComboBox* combo = nullptr;
    box.addTextComboRow(QStringLiteral("name"), QStringLiteral("t"), 1, 1, false, &withCombo,
                        &combo);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->fieldNameList().isEmpty());
    EXPECT_EQ(cellOf(box.grid(), combo), QPoint(2, 2));
    box.setEditable(false);
    EXPECT_FALSE(box.isEditable());
    for (QWidget* w : std::initializer_list<QWidget*>{label, text, button, withCombo, combo})
        EXPECT_FALSE(w->isEnabled());
    box.setEditable(true);
    EXPECT_TRUE(label->isEnabled());
}

// Only four widgets are bound: the unnamed check box and the text row given false stay out. The
// combo takes its texts from one list and item data from the other; the object combo shows each
// object's name member.
TEST(FormBuilder, RowAddersNameAndRegisterAsTheySay) {
    ZGroupBox box;
    box.addCheckBoxRow(QString(), QStringLiteral("unnamed"));
    box.addCheckBoxRow(QStringLiteral("flag"), QStringLiteral("named"));
    ZComboBox* listed = box.addComboRow(QStringLiteral("name"), QStringLiteral("list"),
                                        QStringLiteral("a,b"), QStringLiteral("x,y"));
    ZComboBox* empty =
        box.addComboRow(QStringLiteral("name"), QStringLiteral("none"), QString(), QString(), 3);
    NotifyForm one;
    one.count = 1;
    one.name = QStringLiteral("one");
    ZComboBox* objects = box.addObjectComboRow(QStringLiteral("count"), QStringLiteral("o"), {&one},
                                               QStringLiteral("count"), QStringLiteral("name"));
    box.addTextRow(QStringLiteral("name"), QStringLiteral("not registered"), 1, 1, false);
    EXPECT_EQ(box.boundWidgets().size(), 4);
    EXPECT_EQ(listed->itemData(1), QVariant(QStringLiteral("y")));
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(empty->maximumWidth(), 200) << "an empty list spans one column";
    EXPECT_EQ(objects->itemText(0), QStringLiteral("one"));

    // Refresh selects the item whose data matches the record's name, and choosing another item
    // writes that item's data back.
    NotifyForm form;
    form.name = QStringLiteral("y");
    form.flag = true;
    box.addData(&form, true);
    box.refresh();
    EXPECT_EQ(listed->currentIndex(), 1);
    listed->setCurrentIndex(0);
    EXPECT_EQ(form.name, QStringLiteral("x"));
}

// The empty entry in a,,b adds no row, so the bound widgets are a, b, the check box and two hidden
// rows. setTexts uses entries by position and skips non-text editors, so 3 is lost on the check
// box, 4 lands on the first hidden row and the last one stays empty; setTextAt past the end does
// nothing.
TEST(FormBuilder, TextSettersSkipEditorsThatAreNoTextBoxes) {
    ZGroupBox box;
    box.addTextRows(QStringLiteral("a,,b"));
    box.addCheckBoxRow(QStringLiteral("flag"), QStringLiteral("c"));
    box.addHiddenRows(2);
    ASSERT_EQ(box.boundWidgets().size(), 5);
    EXPECT_EQ(box.rowCount(), 5);
    box.setTexts(QStringLiteral("1,2,3,4"));
    auto text = [&box](int i) { return dynamic_cast<ZTextBox*>(box.boundWidgets().at(i)); };
    EXPECT_EQ(text(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(text(1)->text(), QStringLiteral("2"));
    EXPECT_EQ(text(3)->text(), QStringLiteral("4"));
    EXPECT_EQ(text(4)->text(), QString()) << "beyond the last entry";
    EXPECT_TRUE(text(3)->isHidden());
    box.setTextAt(4, QStringLiteral("five"));
    box.setTextAt(9, QStringLiteral("nothing"));
    EXPECT_EQ(text(4)->text(), QStringLiteral("five"));
}
