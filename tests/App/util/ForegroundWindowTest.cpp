/*
 * Checks AppHelper::isForegroundWindow against the _NET_ACTIVE_WINDOW property on the root window,
 * which the fixture writes itself in place of a window manager. Each test opens its own display
 * connection and publishes window ids with setActive. TearDown deletes the property again, so the
 * next test starts with no active window.
 */
#include "util/AppHelper.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

/// Plays the window manager: publishes an active window on the root window.
class ForegroundWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        // Without an X display, SetUp fails fatally and the test body is not run.
        ASSERT_NE(display, nullptr) << "needs an X display";
    }
    void TearDown() override {
        if (display) {
            XDeleteProperty(display, DefaultRootWindow(display),
                            XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
            XCloseDisplay(display);
        }
    }
    void setActive(unsigned long window) {
        // The property uses format 32 with one item. Xlib takes 32-bit property data as an array
        // of long, which is why the parameter is unsigned long.
        XChangeProperty(display, DefaultRootWindow(display),
                        XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&window), 1);
        // XSync makes the server apply the change before the helper reads the property.
        XSync(display, False);
    }
    Display* display = nullptr;
};

TEST_F(ForegroundWindowTest, ComparesWithTheDesktopsActiveWindow) {
    const Window mine =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const Window other =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSync(display, False);
    EXPECT_FALSE(AppHelper::isForegroundWindow(mine)); // no active window published yet
    setActive(mine);
    EXPECT_TRUE(AppHelper::isForegroundWindow(mine));
    EXPECT_FALSE(AppHelper::isForegroundWindow(other));
    // Window id 0 is not foreground, even while another window is published as active.
    EXPECT_FALSE(AppHelper::isForegroundWindow(0));
    setActive(other);
    EXPECT_FALSE(AppHelper::isForegroundWindow(mine));
    XDestroyWindow(display, mine);
    XDestroyWindow(display, other);
}

} // namespace
