// The real key injector and clipboard on an X display: what a user's focused field receives.
#include "logic/common/TypingOutput.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Runs only on the xcb platform and puts a focused, active line edit on screen, so the real
// injector's keys and pastes land in it. SetUp polls for focus because window activation does not
// take effect immediately.
class TypingOutputXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display, have "
                         << QGuiApplication::platformName().toStdString();
        field.resize(400, 40);
        field.show();
        field.activateWindow();
        field.setFocus();
        ASSERT_TRUE(
            testsupport::waitUntil([this] { return field.hasFocus() && field.isActiveWindow(); }));
    }

    QLineEdit field;
    TypingOutput output;
};

// Going from the full text to hé keeps the shared hé, so eight code points are removed: l, l, o,
// two spaces, €, the emoji and 中, although they take nine UTF-16 units.
TEST_F(TypingOutputXvfbTest, CharactersOfEveryScriptAreTypedAndBackspacedWhole) {
    const QString text = QString::fromUtf8("héllo €😀 中");
    output.dynamicOutput(text, QString());
    ASSERT_TRUE(testsupport::waitUntil([&] { return field.text() == text; }))
        << field.text().toStdString();

    // One Backspace per character: the emoji's two UTF-16 units go together.
    output.dynamicOutput(QStringLiteral("hé"), text);
    EXPECT_TRUE(testsupport::waitUntil([&] { return field.text() == QStringLiteral("hé"); }))
        << field.text().toStdString();
}

// This process serves the clipboard text, and Ctrl+V in the field must read that text back.
TEST_F(TypingOutputXvfbTest, CtrlVPastesTheClipboardThisProcessServes) {
    field.clear();
    output.writeClipboard(QStringLiteral("pasted text"));
    ASSERT_TRUE(output.pasteByKeys());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return field.text() == QStringLiteral("pasted text");
    })) << field.text().toStdString();
}

} // namespace
