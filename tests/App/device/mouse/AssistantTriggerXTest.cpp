// The assistant chord through XTest reaches the focused Qt window of a real X display.

#include "LogicTestSupport.h"
#include "device/mouse/common/MouseDevice.h"
#include "support/KeyWindow.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <memory>

using namespace devicetest;

namespace {

using testsupport::KeyWindow;

TEST(AssistantTriggerX, FocusedWindowReceivesTheChord) {
    // XTest needs a real X display, so any other Qt platform fails here rather than silently
    // passing. The window must be active so the injected keys reach it.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    KeyWindow window;
    ASSERT_TRUE(window.showActive());

    std::unique_ptr<DeviceContext> context(newContext(QStringLiteral("Acme-Mouse-5-6")));
    auto* mouse = new MouseDevice(context.get());
    context->logic = mouse;
    mouse->sendAssistantChord();

    // Injected keys arrive asynchronously, so the event loop is pumped until at least eight keys
    // are recorded.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return window.keys.size() >= 8;
    }));
    const QList<std::pair<int, bool>> expected = {
        {Qt::Key_Alt, true}, {Qt::Key_Shift, true}, {Qt::Key_Z, true},      {Qt::Key_X, true},
        {Qt::Key_X, false},  {Qt::Key_Z, false},    {Qt::Key_Shift, false}, {Qt::Key_Alt, false}};
    // Comparing the whole list also catches extra keys and any change in the press or release
    // order.
    EXPECT_EQ(window.keys, expected);
}

} // namespace
