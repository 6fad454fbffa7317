/*
 * Drives the application's drag filter by calling AppInit's eventFilter directly with synthetic
 * mouse events, and once through the application after start() installs it. The drag state lives
 * in the AppInit singleton and outlasts each test, so the fixture ends any drag before and after
 * every test with a release on a movable object. A left press on an object whose canMove property
 * is true records the offset from the widget's position. Later moves set the receiving widget's
 * position to the global cursor point minus that offset and are consumed, while the press is not.
 */
#include "startup/AppInit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Events go straight to the filter, as the application would hand them over.
class DragFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // The singleton may still hold a drag from an earlier test; ending it first keeps the
        // cases independent.
        release(nullptr);
        window = std::make_unique<QWidget>();
        // The top-left corner is at (100, 100), and every worked position below starts from there.
        window->setGeometry(100, 100, 200, 100);
    }
    void TearDown() override { release(nullptr); }

    static bool send(QObject* target, QEvent::Type type, Qt::MouseButton button, QPoint global) {
        // A move carries no held buttons, so the filter has to follow the drag from its own state,
        // not from the event's buttons.
        QMouseEvent event(type, QPointF(1, 1), QPointF(global), QPointF(global), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        // The filter's return value says whether it consumed the event, and that is what the tests
        // check for presses and moves.
        return AppInit::instance()->eventFilter(target, &event);
    }
    static bool press(QObject* target, QPoint global, Qt::MouseButton button = Qt::LeftButton) {
        return send(target, QEvent::MouseButtonPress, button, global);
    }
    static bool move(QObject* target, QPoint global) {
        return send(target, QEvent::MouseMove, Qt::NoButton, global);
    }
    // A release that reaches the filter on a movable object, to end any drag.
    static void release(QObject* target) {
        // This short-lived widget with canMove set is used when no target is given, because a
        // release on a non-movable object leaves the drag on.
        QWidget movable;
        movable.setProperty("canMove", true);
        send(target ? target : &movable, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint());
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(DragFilter, LeftPressAndMoveMoveAMovableWidget) {
    window->setProperty("canMove", true);
    // A press at (110, 120) on a window at (100, 100) gives an offset of (10, 20).
    EXPECT_FALSE(press(window.get(), QPoint(110, 120)));
    EXPECT_TRUE(move(window.get(), QPoint(160, 170)));
    // (160, 170) minus the offset (10, 20) gives (150, 150).
    EXPECT_EQ(window->pos(), QPoint(150, 150));
    EXPECT_TRUE(move(window.get(), QPoint(115, 125)));
    // The offset stays fixed for the whole drag: (115, 125) minus (10, 20) gives (105, 105).
    EXPECT_EQ(window->pos(), QPoint(105, 105));
}

TEST_F(DragFilter, RightPressOrMissingOrFalsePropertyMovesNothing) {
    struct Case {
        const char* name;
        QVariant property;
        Qt::MouseButton button;
    } cases[] = {{"right press", true, Qt::RightButton},
                 {"property false", false, Qt::LeftButton},
                 {"property absent", QVariant(), Qt::LeftButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no drag and the window back at (100, 100), since a previous case
        // may have changed either.
        release(nullptr);
        window->move(100, 100);
        window->setProperty("canMove", c.property);
        press(window.get(), QPoint(110, 120), c.button);
        EXPECT_FALSE(move(window.get(), QPoint(160, 170)));
        EXPECT_EQ(window->pos(), QPoint(100, 100));
    }
}

TEST_F(DragFilter, AReleaseOnANonMovableObjectLeavesTheDragOn) {
    window->setProperty("canMove", true);
    QWidget other;
    press(window.get(), QPoint(110, 120));
    // A release sent to a widget without canMove does not end the drag.
    send(&other, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(110, 120));
    EXPECT_TRUE(AppInit::isDragging());
    EXPECT_TRUE(move(window.get(), QPoint(120, 130)));
    // The first press's offset (10, 20) still applies, so (120, 130) gives (110, 110).
    EXPECT_EQ(window->pos(), QPoint(110, 110));
    send(window.get(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(120, 130));
    // Only the release on the movable window ends the drag, and after it moves are left alone.
    EXPECT_FALSE(AppInit::isDragging());
    EXPECT_FALSE(move(window.get(), QPoint(200, 200)));
}

TEST_F(DragFilter, MovesTheWindowThatReceivesTheMoveWithThePressOffset) {
    window->setProperty("canMove", true);
    QWidget second;
    second.setProperty("canMove", true);
    second.setGeometry(400, 400, 50, 50);
    press(window.get(), QPoint(110, 120));
    EXPECT_TRUE(move(&second, QPoint(500, 520)));
    // The move lands on the second widget with the first press's offset: (500, 520) minus (10, 20)
    // gives (490, 500), and the pressed window stays put.
    EXPECT_EQ(second.pos(), QPoint(490, 500));
    EXPECT_EQ(window->pos(), QPoint(100, 100));
}

TEST_F(DragFilter, StartInstallsTheFilterOnTheApplication) {
    AppInit::instance()->start();
    window->setProperty("canMove", true);
    QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(110, 120),
                           QPointF(110, 120), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent passes through the application's event filters, so a window that moves proves
    // start() installed the filter.
    QApplication::sendEvent(window.get(), &pressEvent);
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(1, 1), QPointF(130, 140), QPointF(130, 140),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &moveEvent);
    // The offset is (10, 20) from the press at (110, 120), so (130, 140) gives (120, 120).
    EXPECT_EQ(window->pos(), QPoint(120, 120));
    // Removing the application-wide filter keeps later tests in this binary from receiving events
    // through it.
    QCoreApplication::instance()->removeEventFilter(AppInit::instance());
}

} // namespace
