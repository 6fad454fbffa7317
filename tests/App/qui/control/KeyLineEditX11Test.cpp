#include "support/TestSupport.h"

#include "qui/control/KeyLineEdit.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// A real X server reports the modifiers as they were before the press: the Ctrl key itself
// arrives without the Ctrl modifier and still reads "Ctrl alone".
TEST(KeyLineEditX11, TheCtrlKeyAloneIsCtrlInRestrictedMode) {
    KeyLineEdit field;
    field.setFreeMode(false);
    field.resize(200, 30);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        field.activateWindow();
        return field.isActiveWindow() && field.hasFocus();
    }));
    QSignalSpy spy(&field, &KeyLineEdit::sigKeyChange);
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl")});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    ASSERT_EQ(xdotool.exitCode(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return spy.size() == 1; }, 10000));
    EXPECT_EQ(field.text(), QStringLiteral("Ctrl"));
    EXPECT_EQ(spy.at(0).at(1).toInt(), int(Qt::Key_Control));
}
