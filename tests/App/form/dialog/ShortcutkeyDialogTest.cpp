/*
 * Tests ShortcutkeyDialog's preset grid, how OK writes a shortcut to the current device's
 * settings, and the dialog provider that runs it modally. With presets on, each of four radio
 * buttons puts its key combination into the capture field and the chosen modifiers and key. OK
 * stores modifiers, key and text only for the shortcut setting name, and only when a device is
 * current. ShortcutStore makes a MouseSetting current through a DeviceContext and records each
 * change as name=value. The provider test drives the modal dialog from a timer, because
 * pickShortcut blocks until it closes.
 */
#include "form/dialog/ShortcutkeyDialog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/businessLogic/cefProxy/IDialogProvider.h"
#include "qui/control/KeyLineEdit.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

QRadioButton* preset(ShortcutkeyDialog& dialog, int index) {
    // Preset buttons are named by their index in decimal.
    return dialog.findChild<QRadioButton*>(QString::number(index));
}

TEST(ShortcutkeyDialog, WithoutPresetsTheGridIsEmpty) {
    // The flag turns the preset grid off, and the placeholder with it.
    ShortcutkeyDialog dialog(false);
    EXPECT_EQ(dialog.presetGrid()->count(), 0);
    EXPECT_TRUE(dialog.captureField()->placeholderText().isEmpty());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("快捷键设置"));
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("取消"));
}

TEST(ShortcutkeyDialog, PresetsPressTheirCombinationIntoTheField) {
    struct Case {
        int index;
        const char* text;
        int modifiers;
        int key;
        const char* shortcut;
    };
    const Case cases[] = {
        {0, "复制", Qt::ControlModifier, Qt::Key_C, "Ctrl+C"},
        {1, "粘贴", Qt::ControlModifier, Qt::Key_V, "Ctrl+V"},
        {2, "剪切", Qt::ControlModifier, Qt::Key_X, "Ctrl+X"},
        {3, "刷新", Qt::NoModifier, Qt::Key_F5, "F5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ShortcutkeyDialog dialog(true);
        EXPECT_EQ(dialog.presetGrid()->count(), 4);
        EXPECT_EQ(dialog.captureField()->placeholderText(),
                  QStringLiteral("从下方选择或按击键盘输入快捷键"));
        QRadioButton* button = preset(dialog, c.index);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
        button->click();
        EXPECT_EQ(dialog.chosenModifiers(), c.modifiers);
        EXPECT_EQ(dialog.chosenKey(), c.key);
        EXPECT_EQ(dialog.shortcutText(), QString::fromUtf8(c.shortcut));
        EXPECT_EQ(dialog.captureField()->text(), QString::fromUtf8(c.shortcut));
    }
}

/// A current mouse device whose settings record lists its changes.
class ShortcutStore : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        // The old value is ignored; each change becomes one name=value entry, in the order the
        // dialog writes it.
        setting.addListener([this](const QString& name, const QVariant&, const QVariant& value) {
            changes << QStringLiteral("%1=%2").arg(name, value.toString());
        });
        context.setting = &setting;
        RunEnv::currentDevice = &context;
    }
    // The globals are cleared before the member setting and context are destroyed, so no later
    // test sees them.
    void TearDown() override {
        RunEnv::currentDevice = nullptr;
        context.setting = nullptr;
    }
    MouseSetting setting;
    DeviceContext context;
    QStringList changes;
};

TEST_F(ShortcutStore, OkStoresModifiersKeyAndTextInOrderForTheShortcutSetting) {
    ShortcutkeyDialog dialog(true);
    // The name is given in lower case yet still selects the shortcut setting, while the text is
    // stored under mKey_shortcut_Str. Ctrl+J is only the shown starting text; the preset click
    // replaces it.
    dialog.setShortcut(QStringLiteral("mKey_shortcut_str"), QStringLiteral("Ctrl+J"));
    preset(dialog, 1)->click();
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(
        changes,
        (QStringList{QStringLiteral("mKey_shortcut_modifiers=%1").arg(int(Qt::ControlModifier)),
                     QStringLiteral("mKey_shortcut_key=%1").arg(int(Qt::Key_V)),
                     QStringLiteral("mKey_shortcut_Str=Ctrl+V")}));
    EXPECT_EQ(
        LogCapture::instance().matching(QStringLiteral("mKey_shortcut_Str 快捷键设置成功")).size(),
        1);
}

TEST_F(ShortcutStore, AnotherSettingNameOnlyAccepts) {
    ShortcutkeyDialog dialog(true);
    dialog.setShortcut(QStringLiteral("search"), QString());
    preset(dialog, 3)->click();
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Another name accepts without writing a single setting.
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(ShortcutStore, ShownTextAloneIsNoChoiceSoOkRejects) {
    ShortcutkeyDialog dialog(false);
    dialog.setShortcut(QStringLiteral("mKey_shortcut_Str"), QStringLiteral("Ctrl+J"));
    // setShortcut only fills the field; no modifiers or key are chosen, so OK rejects.
    EXPECT_EQ(dialog.captureField()->text(), QStringLiteral("Ctrl+J"));
    dialog.show();
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(ShortcutStore, WithoutACurrentDeviceOkAcceptsAndStoresNothing) {
    RunEnv::currentDevice = nullptr;
    ShortcutkeyDialog dialog(true);
    dialog.setShortcut(QStringLiteral("mKey_shortcut_Str"), QString());
    preset(dialog, 0)->click();
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(changes.isEmpty());
    // Accepting without a device logs the missing device once instead of writing.
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("no current device")).size(), 1);
}

TEST(ShortcutPicker, TheProgramsProviderRunsTheShortcutDialog) {
    // With no provider installed, current() must still give one that runs ShortcutkeyDialog.
    IDialogProvider::install(nullptr);
    // Picks the "刷新" preset in the dialog once it runs, then confirms.
    int driven = 0;
    // pickShortcut blocks inside the dialog's own loop, so the dialog is driven from this timer;
    // ticks before it is modal find nothing and return.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ShortcutkeyDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ++driven;
        EXPECT_EQ(dialog->captureField()->text(), QStringLiteral("Ctrl+J"));
        EXPECT_EQ(dialog->settingName(), QStringLiteral("search"));
        preset(*dialog, 3)->click();
        dialog->okButton()->click();
    });
    driver.start();
    QString chosen;
    EXPECT_TRUE(IDialogProvider::current()->pickShortcut(true, true, QStringLiteral("search"),
                                                         QStringLiteral("Ctrl+J"), chosen));
    // The F5 preset's text comes back through the out parameter.
    EXPECT_EQ(chosen, QStringLiteral("F5"));

    // Cancelled: false and nothing chosen.
    QObject::disconnect(&driver, nullptr, nullptr, nullptr);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<ShortcutkeyDialog*>(QApplication::activeModalWidget()))
            dialog->cancelButton()->click();
    });
    QString none;
    EXPECT_FALSE(
        IDialogProvider::current()->pickShortcut(false, false, QString(), QString(), none));
    // Cancel returns false and leaves the out parameter as it was, here empty.
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(driven, 1);
}

} // namespace
