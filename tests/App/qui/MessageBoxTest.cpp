/*
 * Checks the modal message box and the helper calls that open it: the named widget tree and its
 * look, how the type argument sets the title and buttons, the result each way of closing returns,
 * the closing count-down, dragging by the title row, and the shared instance. A modal run is ended
 * by a QTimer queued before exec(). That timer fires inside the box's own event loop, waits until
 * the box is visible, then clicks or presses a key. Widgets are found by object name, so these
 * tests depend on those names.
 */
#include "qui/QUIHelper.h"
#include "qui/QUIMessageBox.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// findChild searches the whole subtree and gives nullptr when no child has that name.
QLabel* label(QUIMessageBox& box, const char* name) {
    return box.findChild<QLabel*>(QLatin1String(name));
}
QPushButton* button(QUIMessageBox& box, const char* name) {
    return box.findChild<QPushButton*>(QLatin1String(name));
}

// Runs the box modally and ends it from a timer once it is up.
int runEndedBy(QUIMessageBox& box, std::function<void(QUIMessageBox&)> end, int afterMs = 50) {
    // The timer is parented to the box and fires inside exec()'s nested event loop. The callback
    // is copied into the lambda, while the box is captured by reference.
    QTimer::singleShot(afterMs, &box, [&box, end] {
        // If the box is not visible within 30000 ms, the callback does nothing.
        if (!testsupport::waitUntil([&box] { return box.isVisible(); }, 30000))
            return;
        end(box);
    });
    // Blocks until the callback ends the box, then returns the box's result code.
    return box.exec();
}

// The exact label text expected for n seconds left, leading spaces included; countdown(3) must
// equal labTime's text character for character.
QString countdown(int n) {
    return QStringLiteral("   对话框%1秒内会关闭").arg(n);
}

} // namespace

TEST(MessageBoxForm, WidgetTreeCarriesItsObjectNames) {
    QUIMessageBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("QUIMessageBox"));
    // The box starts at a fixed 350 by 150 size and carries a boolean "form" property.
    EXPECT_EQ(box.size(), QSize(350, 150));
    EXPECT_TRUE(box.property("form").toBool());
    for (const char* name : {"widgetTitle", "widgetMenu", "widgetMain"})
        EXPECT_NE(box.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    for (const char* name : {"labIco", "labTitle", "labTime", "labInfo"})
        EXPECT_NE(label(box, name), nullptr) << name;
    // The title row carries its own "form" property, the string "title", unlike the box's boolean
    // one.
    EXPECT_EQ(box.findChild<QWidget*>(QStringLiteral("widgetTitle"))->property("form").toString(),
              QStringLiteral("title"));
    QPushButton* close = button(box, "btnMenu_Close");
    ASSERT_NE(close, nullptr);
    // The close button shows one glyph from the iconfont family at 18 px, is at most 30 px wide
    // and never takes focus.
    EXPECT_EQ(close->text(), QString(QChar(0xEB83)));
    EXPECT_EQ(close->font().pixelSize(), 18);
    EXPECT_EQ(close->font().family(), QStringLiteral("iconfont"));
    EXPECT_EQ(close->maximumWidth(), 30);
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button(box, "btnOk")->text(), QStringLiteral("确认"));
    EXPECT_EQ(button(box, "btnCancel")->text(), QStringLiteral("取消"));
    EXPECT_EQ(button(box, "btnOk")->minimumWidth(), 80);
    EXPECT_EQ(button(box, "btnOk")->iconSize(), QSize(18, 18));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Types 0 and 2 hide cancel and type 1 shows it. Type 5 is expected to give an empty title with
// cancel still visible.
TEST(MessageBoxForm, TypesSetTitleAndButtons) {
    const struct {
        int type;
        const char* title;
        bool cancelShown;
    } rows[] = {{0, "消息: ", false}, {1, "确认: ", true}, {2, "错误: ", false}, {5, "", true}};
    for (const auto& row : rows) {
        QUIMessageBox box;
        // A close time of 0 leaves labTime empty, as the last check in the loop expects.
        box.setMessage(QStringLiteral("text"), row.type, 0);
        // show() is needed because a child's isVisible() stays false until its window is shown.
        box.show();
        EXPECT_EQ(label(box, "labTitle")->text(), QString::fromUtf8(row.title)) << row.type;
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(row.title)) << row.type;
        EXPECT_EQ(button(box, "btnCancel")->isVisible(), row.cancelShown) << row.type;
        EXPECT_TRUE(button(box, "btnOk")->isVisible());
        EXPECT_EQ(label(box, "labInfo")->text(), QStringLiteral("text"));
        EXPECT_TRUE(label(box, "labTime")->text().isEmpty());
    }
}

// A box first set to type 0 or 2 keeps cancel hidden after a later type-1 call, though a fresh
// type 1 shows it. The title and text follow the latest call.
TEST(MessageBoxForm, ALaterQuestionKeepsCancelHidden) {
    for (int first : {0, 2}) {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("a"), first, 0);
        box.setMessage(QStringLiteral("b"), 1, 0);
        box.show();
        EXPECT_FALSE(button(box, "btnCancel")->isVisible()) << first;
        EXPECT_EQ(label(box, "labTitle")->text(), QStringLiteral("确认: "));
        EXPECT_EQ(label(box, "labInfo")->text(), QStringLiteral("b"));
    }
}

// Each row ends the same type-1 box in one way. Ok gives 16384; cancel and the title-row close
// button both give 65536; Escape gives 0.
TEST(MessageBoxResults, EachWayOfEndingGivesItsResult) {
    const struct {
        const char* way;
        std::function<void(QUIMessageBox&)> end;
        int result;
    } rows[] = {
        {"ok", [](QUIMessageBox& b) { button(b, "btnOk")->click(); }, 16384},
        {"cancel", [](QUIMessageBox& b) { button(b, "btnCancel")->click(); }, 65536},
        {"close button", [](QUIMessageBox& b) { button(b, "btnMenu_Close")->click(); }, 65536},
        {"escape", [](QUIMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, 0},
    };
    for (const auto& row : rows) {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("question"), 1, 0);
        EXPECT_EQ(runEndedBy(box, row.end), row.result) << row.way;
        // The box must also be hidden once exec() has returned.
        EXPECT_FALSE(box.isVisible()) << row.way;
    }
}

TEST(MessageBoxResults, CountdownShowsThreeTwoOneThenClosesWithZero) {
    QUIMessageBox box;
    // With a close time of 3, the label reads the 3-second text before exec() starts.
    box.setMessage(QStringLiteral("closing"), 0, 3);
    EXPECT_EQ(label(box, "labTime")->text(), countdown(3));
    QStringList seen;
    QLabel* time = label(box, "labTime");
    QTimer watch;
    watch.setInterval(20);
    // Samples every 20 ms while the box is visible and records a text only when it differs from
    // the last one recorded, so the list holds each step once and in order.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (box.isVisible() && (seen.isEmpty() || seen.last() != time->text()))
            seen << time->text();
    });
    watch.start();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(box.exec(), 0);
    // The 3-second count-down must end in at least 1900 ms and under 4500 ms.
    EXPECT_LT(clock.elapsed(), 4500);
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_EQ(seen, (QStringList{countdown(3), countdown(2), countdown(1)}));
    EXPECT_EQ(box.closeSeconds(), 0) << "closing stops the count-down";
}

TEST(MessageBoxResults, AButtonDuringTheCountdownWins) {
    QUIMessageBox box;
    // A type-1 box with a 3-second count-down; clicking ok at 300 ms returns ok's 16384, not the
    // count-down's 0.
    box.setMessage(QStringLiteral("closing"), 1, 3);
    EXPECT_EQ(runEndedBy(
                  box, [](QUIMessageBox& b) { button(b, "btnOk")->click(); }, 300),
              16384);
}

TEST(MessageBoxDrag, LeftPressOnTheTitleRowDragsTheBox) {
    QUIMessageBox box;
    box.setMessage(QStringLiteral("drag"), 0, 0);
    box.move(100, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QPoint start = box.pos();
    QWidget* title = box.findChild<QWidget*>(QStringLiteral("widgetTitle"));
    // (40, 10) lies inside the title row. The events go straight to the title widget, so the
    // window system plays no part.
    const QPoint local(40, 10);
    const QPoint global = title->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(title, &press);
    // A move of (30, 20) with the left button held must shift the box by exactly that delta.
    QMouseEvent move(QEvent::MouseMove, local + QPoint(30, 20), global + QPoint(30, 20),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    EXPECT_EQ(box.pos(), start + QPoint(30, 20));
    QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPoint(30, 20), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(title, &release);
    // After the release, a move that still reports the left button held must not move the box.
    // Dragging therefore follows press and release, not the buttons carried by the move.
    QMouseEvent later(QEvent::MouseMove, local, global + QPoint(80, 80), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &later);
    EXPECT_EQ(box.pos(), start + QPoint(30, 20)) << "released: no more dragging";
}

TEST(MessageBoxHelper, ShowMessageBoxReturnsTheBoxResult) {
    // showMessageBox blocks modally, so the answering timer is queued first; it finds the box as
    // the active modal widget.
    QTimer::singleShot(50, [] {
        testsupport::waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
        auto* box = qobject_cast<QUIMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Masks both flags to check that the box is a top-level window and frameless.
        EXPECT_EQ(box->windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
                  Qt::Window | Qt::FramelessWindowHint);
        EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("labInfo"))->text(), QStringLiteral("hi"));
        box->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    EXPECT_EQ(QUIHelper::showMessageBox(QStringLiteral("hi"), 0), 16384);

    QTimer::singleShot(50, [] {
        testsupport::waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
        auto* box = qobject_cast<QUIMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->findChild<QPushButton*>(QStringLiteral("btnCancel"))->isVisible());
        box->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    // The question form shows cancel, and clicking it gives 65536.
    EXPECT_EQ(QUIHelper::showMessageBoxQuestion(QStringLiteral("sure?")), 65536);

    // With an answerer installed, the question returns the answerer's value, and no timer is
    // queued to end a box. Resetting it with {} restores the modal path for later tests.
    QUIHelper::setQuestionAnswerer([](const QString&) { return 16384; });
    EXPECT_EQ(QUIHelper::showMessageBoxQuestion(QStringLiteral("sure?")), 16384);
    QUIHelper::setQuestionAnswerer({});
}

TEST(MessageBoxHelper, SharedBoxIsMadeOnce) {
    // instance() returns the same pointer on every call.
    QUIMessageBox* box = QUIMessageBox::instance();
    EXPECT_EQ(box, QUIMessageBox::instance());
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
}
