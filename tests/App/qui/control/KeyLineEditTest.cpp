/*
 * Drives KeyLineEdit with synthesised key presses and checks its text, the toast it shows when it
 * refuses a key, and its sigKeyChange signal. A free mode takes most combinations; a restricted
 * mode takes only F1–F12 and Ctrl. The cases run in order on two fields, and restricted fields
 * share one hotkey registry, so each case starts from the state the earlier ones left. The other
 * tests cover the free-mode key sequence and its clearing, and show that WinHook's hot keys pause
 * only while a field has the focus.
 */
#include "support/TestSupport.h"

#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "qui/control/KeyLineEdit.h"
#include "systems/WinHook.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// The text of the toast shown since the last call, or empty.
QString takeToast() {
    // Hiding the dialog after reading it means the next call returns empty unless a new toast has
    // been shown.
    ToastDlg* dialog = Toast::instance()->dialog();
    if (!dialog || !dialog->isVisible())
        return QString();
    const QString text = dialog->messageLabel()->text();
    dialog->hide();
    return text;
}

const QString kModifierWithNonLetter = QStringLiteral("快捷键不支持数字！");
const QString kBareLetterOrDigit = QStringLiteral("快捷键不支持单独数字或者字母！");
const QString kOnlyFKeysOrCtrl = QStringLiteral("快捷键只能设置F1-F12或者ctrl！");
const QString kConflict = QStringLiteral("当前热键冲突");

struct KeyCase {
    const char* label;
    // Applied to the field before each key, so one field can switch modes between cases.
    bool freeMode;
    // Which field of the two takes the key.
    int field;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Expected afterwards: the field's text, the toast, whether a signal came and its key.
    QString text;
    QString toast;
    bool signal;
};

} // namespace

TEST(KeyLineEdit, ShortcutsOfBothModes) {
    const QString none;
    // Case order matters. "Backspace clears" leaves field 0 empty before the restricted cases. F6
    // replacing F5 frees F5 for field 1, which in turn gives up Ctrl. Field 0 then moves from F6
    // to F12, leaving F5 and F12 registered.
    const KeyCase cases[] = {
        // Free mode, field 0.
        {"Ctrl+A", true, 0, Qt::Key_A, Qt::ControlModifier, "Ctrl+A", none, true},
        {"A alone", true, 0, Qt::Key_A, Qt::NoModifier, "Ctrl+A", kBareLetterOrDigit, false},
        {"5 alone", true, 0, Qt::Key_5, Qt::NoModifier, "Ctrl+A", kBareLetterOrDigit, false},
        {"Ctrl+5", true, 0, Qt::Key_5, Qt::ControlModifier, "Ctrl+A", kModifierWithNonLetter,
         false},
        {"Alt+F4", true, 0, Qt::Key_F4, Qt::AltModifier, "Ctrl+A", kModifierWithNonLetter, false},
        {"F5 alone", true, 0, Qt::Key_F5, Qt::NoModifier, "F5", none, true},
        {"Home alone", true, 0, Qt::Key_Home, Qt::NoModifier, "Home", none, true},
        {"comma alone", true, 0, Qt::Key_Comma, Qt::NoModifier, ",", none, true},
        {"Shift+A", true, 0, Qt::Key_A, Qt::ShiftModifier, "Shift+A", none, true},
        {"Ctrl+Alt+Shift+Z", true, 0, Qt::Key_Z,
         Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "Ctrl+Alt+Shift+Z", none, true},
        {"Shift alone", true, 0, Qt::Key_Shift, Qt::ShiftModifier, "Ctrl+Alt+Shift+Z", none, false},
        {"Space", true, 0, Qt::Key_Space, Qt::NoModifier, "Ctrl+Alt+Shift+Z", none, false},
        {"F20", true, 0, Qt::Key_F20, Qt::NoModifier, "Ctrl+Alt+Shift+Z", none, false},
        {"Escape", true, 0, Qt::Key_Escape, Qt::NoModifier, "Ctrl+Alt+Shift+Z", none, false},
        {"Backspace clears", true, 0, Qt::Key_Backspace, Qt::NoModifier, "", none, false},
        // Restricted mode: field 0 and field 1 share one registry.
        {"F5", false, 0, Qt::Key_F5, Qt::NoModifier, "F5", none, true},
        {"F5 again in its own field", false, 0, Qt::Key_F5, Qt::NoModifier, "F5", kConflict, false},
        {"F5 in the other field", false, 1, Qt::Key_F5, Qt::NoModifier, "", kConflict, false},
        {"A is refused", false, 1, Qt::Key_A, Qt::NoModifier, "", kOnlyFKeysOrCtrl, false},
        {"F13 is refused", false, 1, Qt::Key_F13, Qt::NoModifier, "", kOnlyFKeysOrCtrl, false},
        {"Ctrl key alone", false, 1, Qt::Key_Control, Qt::NoModifier, "Ctrl", none, true},
        {"Ctrl+F6 reads Ctrl", false, 0, Qt::Key_F6, Qt::ControlModifier, "F5", kConflict, false},
        {"F6 replaces F5", false, 0, Qt::Key_F6, Qt::NoModifier, "F6", none, true},
        {"F5 is free again", false, 1, Qt::Key_F5, Qt::NoModifier, "F5", none, true},
        {"F12", false, 0, Qt::Key_F12, Qt::NoModifier, "F12", none, true},
    };

    // QSignalSpy stores signal arguments in QVariants, so the modifiers type must be registered to
    // be read back.
    qRegisterMetaType<Qt::KeyboardModifiers>();
    KeyLineEdit fields[2];
    // Clears any toast left over from before the first case.
    takeToast();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.label);
        KeyLineEdit& field = fields[c.field];
        field.setFreeMode(c.freeMode);
        QSignalSpy spy(&field, &KeyLineEdit::sigKeyChange);
        QTest::keyClick(&field, c.key, c.modifiers);
        EXPECT_EQ(field.text(), c.text);
        EXPECT_EQ(takeToast(), c.toast);
        // ASSERT ends the case before the signal's arguments are indexed when no signal arrived.
        ASSERT_EQ(spy.size(), c.signal ? 1 : 0);
        if (c.signal) {
            // The signal's arguments are modifiers, key and text, in that order.
            EXPECT_EQ(spy.at(0).at(1).toInt(), int(c.key));
            EXPECT_EQ(spy.at(0).at(2).toString(), c.text);
            // A synthesised press of the Ctrl key itself may carry the Ctrl modifier.
            if (c.key != Qt::Key_Control) {
                EXPECT_EQ(spy.at(0).at(0).value<Qt::KeyboardModifiers>(), c.modifiers);
            }
            EXPECT_EQ(field.key(), int(c.key));
        }
    }
    // Each field keeps only its latest hotkey, so the replaced F5, F6 and Ctrl are gone from the
    // registry.
    EXPECT_EQ(KeyLineEdit::registeredHotkeys(),
              (QStringList{QStringLiteral("F5"), QStringLiteral("F12")}))
        << "each field's earlier text left the registry";
}

TEST(KeyLineEdit, FreeModeKeepsTheSequenceAndClearsIt) {
    KeyLineEdit field;
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_EQ(field.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(field.key(), int(Qt::Key_unknown));
    QTest::keyClick(&field, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field.sequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    // Return clears both the sequence and the key.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(field.sequence().isEmpty());
    EXPECT_EQ(field.key(), int(Qt::Key_unknown));
    field.setKey(Qt::Key_F3);
    // Setting Key_unknown is ignored, so the earlier F3 stays.
    field.setKey(Qt::Key_unknown);
    EXPECT_EQ(field.key(), int(Qt::Key_F3));
}

TEST(KeyLineEdit, HotKeysPauseWhileTheFieldHasTheFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new KeyLineEdit;
    auto* other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    // Focus only reaches widgets of the active window, so the test waits for activation before it
    // moves the focus.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isActiveWindow(); }));
    other->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return other->hasFocus(); }));
    EXPECT_FALSE(WinHook::isPaused());

    field->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(WinHook::isPaused());
    other->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return other->hasFocus(); }));
    EXPECT_FALSE(WinHook::isPaused());

    // Destroyed while it holds the focus: the hot keys must not stay dead.
    field->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(WinHook::isPaused());
    // The hooks must resume as soon as the focused field is deleted; this is checked without any
    // wait.
    delete field;
    EXPECT_FALSE(WinHook::isPaused());
}
