/*
 * Tests the single-field editors (text box, text edit, check box, date editor, button group), the
 * two validators and field attribute lookup. Each editor is bound to a NotifyForm field and
 * refreshed to show it. Showing a value must never write; the form's changes list and state prove
 * whether user actions, setTextValue and focus-out tidying did. Date and attribute tests change
 * the shared NotifyForm reflection and reset it afterwards, because every test sees the same
 * fields.
 */
#include "FormData.h"

#include "qui/zwidgets/ZButtonGroup.h"
#include "qui/zwidgets/ZCheckBox.h"
#include "qui/zwidgets/ZDateTimeEdit.h"
#include "qui/zwidgets/ZDoubleValidator.h"
#include "qui/zwidgets/ZIntValidator.h"
#include "qui/zwidgets/ZTextBox.h"
#include "qui/zwidgets/ZTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sending the event directly runs the box's focus-out handling without a shown window having
// focus.
void focusOut(ZTextBox& box) {
    QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&box, &event);
}

} // namespace

TEST(ZWidgetsEditors, ATextBoxShowsItsFieldAndTakesItsConstraints) {
    NotifyForm form;
    form.ratio = 3.14159;
    form.count = 42;
    form.name = QStringLiteral("abc");
    struct Case {
        const char* field;
        int decimals;
        QString shown;
        int maxLength;
        bool intValidator;
        bool doubleValidator;
    };
    // Each case gives a field, the decimals setting and the expected text, length limit and
    // validator. A double field rounds to the set decimals, and -1 leaves the value untouched.
    // Length limits follow the field type: 15 for double, 11 for int, 40 for string.
    const Case cases[] = {
        {"ratio", 2, QStringLiteral("3.14"), 15, false, true},
        {"ratio", -1, QStringLiteral("3.14159"), 15, false, true},
        {"count", 2, QStringLiteral("42"), 11, true, false},
        {"name", 2, QStringLiteral("abc"), 40, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ZTextBox box;
        box.setDecimals(c.decimals);
        box.bind(&form, {QString::fromLatin1(c.field)});
        box.refresh();
        EXPECT_EQ(box.text(), c.shown);
        EXPECT_EQ(box.maxLength(), c.maxLength);
        EXPECT_EQ(qobject_cast<const ZIntValidator*>(box.validator()) != nullptr, c.intValidator);
        EXPECT_EQ(qobject_cast<const ZDoubleValidator*>(box.validator()) != nullptr,
                  c.doubleValidator);
    }
    EXPECT_TRUE(form.changes.isEmpty()) << "showing a value writes nothing";

    // With no field, refresh clears leftover text and keeps QLineEdit's default length limit.
    ZTextBox unbound;
    unbound.setText(QStringLiteral("left over"));
    unbound.refresh();
    EXPECT_TRUE(unbound.text().isEmpty());
    EXPECT_EQ(unbound.maxLength(), 32767) << "no constraints without a field";
}

TEST(ZWidgetsEditors, OnlyUserEditsAndSetTextValueWrite) {
    NotifyForm form;
    ZTextBox box;
    box.bind(&form, {QStringLiteral("name")});
    box.refresh();
    // setText is programmatic and writes nothing; setTextValue writes.
    box.setText(QStringLiteral("programmatic"));
    EXPECT_TRUE(form.name.isEmpty());
    box.setTextValue(QStringLiteral("set"));
    EXPECT_EQ(form.name, QStringLiteral("set"));
    box.clear();
    // Typed keys count as user edits, so the field follows them and the form becomes Modified.
    QTest::keyClicks(&box, QStringLiteral("typed"));
    EXPECT_EQ(form.name, QStringLiteral("typed"));
    EXPECT_EQ(form.state(), int(DataCore::Modified));
}

TEST(ZWidgetsEditors, FocusOutTidiesDecimalsAndAppliesBounds) {
    struct Case {
        QString typed;
        QString shown;
        QString written; // empty: nothing written
    };
    // With range -1 to 1000, trailing zeros and a bare point are trimmed without writing. -7.5 is
    // raised to -1 and 2000 cut to 1000, and both of these clamped values are written.
    const Case cases[] = {
        {QStringLiteral("2.500"), QStringLiteral("2.5"), QString()},
        {QStringLiteral("3."), QStringLiteral("3"), QString()},
        {QStringLiteral("0.000"), QStringLiteral("0"), QString()},
        {QStringLiteral("100"), QStringLiteral("100"), QString()},
        {QStringLiteral("-7.5"), QStringLiteral("-1"), QStringLiteral("-1")},
        {QStringLiteral("2000"), QStringLiteral("1000"), QStringLiteral("1000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        NotifyForm form;
        ZTextBox box;
        box.bind(&form, {QStringLiteral("name")});
        box.setRange(-1.0, 1000.0);
        box.setText(c.typed);
        focusOut(box);
        EXPECT_EQ(box.text(), c.shown);
        EXPECT_EQ(form.name, c.written);
    }

    NotifyForm form;
    ZTextBox box;
    box.bind(&form, {QStringLiteral("count")});
    // The integer field is raised from 3 to the minimum 5 and written, but the maximum 10 is not
    // applied.
    box.setRange(5, 10);
    box.setText(QStringLiteral("3"));
    focusOut(box);
    EXPECT_EQ(box.text(), QStringLiteral("5"));
    EXPECT_EQ(form.count, 5);
    box.setText(QStringLiteral("50"));
    focusOut(box);
    EXPECT_EQ(box.text(), QStringLiteral("50")) << "integers have no upper bound";

    // Without setRange nothing is tidied on focus-out.
    ZTextBox unbounded;
    unbounded.setText(QStringLiteral("2.500"));
    focusOut(unbounded);
    EXPECT_EQ(unbounded.text(), QStringLiteral("2.500")) << "no minimum, no step";
}

TEST(ZWidgetsEditors, Validators) {
    ZIntValidator integers;
    ZDoubleValidator decimals;
    ZDoubleValidator positive;
    positive.setBottom(0);
    ZDoubleValidator narrow;
    narrow.setRange(0, 10, 2);
    struct Case {
        const QValidator* validator;
        const char* input;
        int pos;
        QValidator::State expected;
    };
    // Integers reject a leading zero. Decimals accept partial input such as 00, 1.0 or a bare
    // minus as Intermediate. A bottom of 0 rejects the minus. Range 0 to 10 with 2 decimals
    // rejects 11, a third decimal and negatives.
    const Case cases[] = {
        {&integers, "00", 2, QValidator::Invalid},
        {&integers, "12", 2, QValidator::Acceptable},
        {&decimals, "", 0, QValidator::Intermediate},
        {&decimals, "00", 2, QValidator::Intermediate},
        {&decimals, "1.0", 3, QValidator::Intermediate},
        {&decimals, "10.", 3, QValidator::Intermediate},
        {&decimals, "1.5", 3, QValidator::Acceptable},
        {&decimals, "-", 1, QValidator::Intermediate},
        {&positive, "-", 1, QValidator::Invalid},
        {&decimals, "abc0", 4, QValidator::Invalid},
        {&decimals, "abc", 3, QValidator::Invalid},
        {&narrow, "11", 2, QValidator::Invalid},
        {&narrow, "9.5", 3, QValidator::Acceptable},
        {&narrow, "9.555", 5, QValidator::Invalid},
        {&narrow, "-1", 2, QValidator::Invalid},
    };
    for (const Case& c : cases) {
        QString input = QString::fromLatin1(c.input);
        int pos = c.pos;
        EXPECT_EQ(c.validator->validate(input, pos), c.expected) << c.input << " at " << c.pos;
    }
}

TEST(ZWidgetsEditors, ATextEditKeepsMarkupAsTextAndItsLimit) {
    NotifyForm form;
    // Markup is stored and shown as plain text, not rendered.
    form.name = QStringLiteral("<b>x</b>");
    ZTextEdit edit;
    edit.bind(&form, {QStringLiteral("name")});
    edit.refresh();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(form.changes.isEmpty());
    // Ctrl+End moves the cursor to the end so the typed text appends.
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("!"));
    EXPECT_EQ(form.name, QStringLiteral("<b>x</b>!")) << "round trip unchanged";

    edit.clear();
    // The limit is 500 characters: 10 a plus 500 pasted b is cut to 490 b. The cursor ends at 500
    // and the field receives all 500.
    edit.insertPlainText(QString(10, QLatin1Char('a')));
    QApplication::clipboard()->setText(QString(500, QLatin1Char('b')));
    edit.paste();
    ASSERT_EQ(edit.toPlainText().size(), 500);
    EXPECT_EQ(edit.toPlainText(), QString(10, QLatin1Char('a')) + QString(490, QLatin1Char('b')));
    EXPECT_EQ(edit.textCursor().position(), 500);
    EXPECT_EQ(form.name.size(), 500);
}

TEST(ZWidgetsEditors, ACheckBoxShowsAndWritesOneOrZero) {
    NotifyForm form;
    form.flag = true;
    ZCheckBox box;
    box.bind(&form, {QStringLiteral("flag")});
    box.refresh();
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(form.changes.isEmpty());
    // Each click toggles the box and writes the new state to flag.
    box.click();
    EXPECT_FALSE(form.flag);
    box.click();
    EXPECT_TRUE(form.flag);

    // A name the reflection lacks reads as no value, so refresh unchecks the box.
    ZCheckBox unknown;
    unknown.setChecked(true);
    unknown.bind(&form, {QStringLiteral("nothing")});
    unknown.refresh();
    EXPECT_FALSE(unknown.isChecked()) << "an unknown field is no value";
}

TEST(ZWidgetsEditors, TheDateEditorReadsItsTextAndRule) {
    NotifyForm form;
    ZDateTimeEdit edit;
    // A fresh editor is disabled with its signals blocked. Refresh unblocks them but keeps it
    // disabled while unbound.
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_TRUE(edit.signalsBlocked());
    edit.refresh();
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_FALSE(edit.signalsBlocked());

    // A date-only text is read as midnight of that day.
    form.when = QStringLiteral("2024-03-05");
    edit.bind(&form, {QStringLiteral("when")});
    edit.refresh();
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_EQ(edit.dateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(form.when, QStringLiteral("2024-03-05")) << "showing writes nothing";

    // Text that does not parse leaves the previously shown date in place.
    form.when = QStringLiteral("not a date");
    edit.refresh();
    EXPECT_EQ(edit.dateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));

    // Setting a date writes it back in date-space-time form with seconds.
    edit.setDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(form.when, QStringLiteral("2025-01-02 03:04:05"));

    Meta_Field* field = NotifyForm::formReflection()->field(QStringLiteral("when"));
    EXPECT_EQ(field->attribute(QString()), QString());
    // The rule is the first attribute value; its pairs are read case-insensitively.
    field->setAttributes(
        {QStringLiteral("rule"), QStringLiteral("other|x|DateTimeCheck|lessNow|odd")});
    const QDateTime before = QDateTime::currentDateTime();
    edit.refresh();
    // Cleared at once, because the shared reflection would otherwise carry the rule into other
    // tests.
    field->setAttributes({});
    EXPECT_GE(edit.maximumDateTime(), before.addMSecs(3600000 - 1000));
    EXPECT_LE(edit.maximumDateTime(), QDateTime::currentDateTime().addMSecs(3600000 + 1000));
}

TEST(ZWidgetsEditors, FieldAttributes) {
    Meta_Field* field = NotifyForm::formReflection()->field(QStringLiteral("name"));
    struct Case {
        QStringList attributes;
        QString key;
        QString expected;
    };
    // Attributes are key-value pairs and an empty key gives the first value. Lookup is
    // case-sensitive, a trailing unpaired key has no value, and a value equal to a key is not
    // taken as a key. A miss returns an empty, non-null string.
    const Case cases[] = {
        {{}, QString(), QString()},
        {{"only"}, QString(), QString()},
        {{"k", "v", "x", "w"}, QString(), "v"},
        {{"k", "v", "x", "w"}, "x", "w"},
        {{"k", "v", "x", "w"}, "X", QString()},
        {{"k", "v", "x"}, "x", QString()},
        {{"k", "x", "x", "w"}, "x", "w"},
    };
    for (const Case& c : cases) {
        field->setAttributes(c.attributes);
        const QString found = field->attribute(c.key);
        EXPECT_EQ(found, c.expected) << c.attributes.join('|').toStdString();
        EXPECT_FALSE(found.isNull());
    }
    // Restores the shared field for the tests that follow.
    field->setAttributes({});
}

TEST(ZWidgetsEditors, AButtonGroupChecksAndWritesIds) {
    NotifyForm form;
    form.count = 2;
    QWidget parent;
    QRadioButton one(&parent);
    QRadioButton two(&parent);
    ZButtonGroup group;
    // Button ids are the values, so count 2 checks the second button on refresh, and clicking the
    // first writes 1.
    group.addButton(&one, 1);
    group.addButton(&two, 2);
    group.bind(&form, {QStringLiteral("count")});
    group.refresh();
    EXPECT_TRUE(two.isChecked());
    EXPECT_TRUE(form.changes.isEmpty());
    one.click();
    EXPECT_EQ(form.count, 1);
}
