/*
 * Tests how TabWidget keeps, closes, cycles and focuses its tabs, and which context-menu entries
 * it offers. The small subclass only re-exports contextMenu so the tests can call it without
 * showing a menu. The fixture shows one 600×400 widget for each test, and make() creates n tabs
 * whose views are named "tab0", "tab1", and so on. names() reads those names back in tab order, so
 * an assertion can say which tabs survive and where they sit.
 */
#include "WebViewFixture.h"

#include "form/webview/CefViewWidget.h"
#include "form/webview/TabWidget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

/// The tab widget with its menu reachable without showing it.
class OpenTabWidget : public TabWidget {
public:
    using TabWidget::contextMenu;
};

class TabWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { webtest::setUpBrowser(); }
    void SetUp() override {
        tabs.resize(600, 400);
        tabs.show();
        tabs.activateWindow();
    }
    // Tabs are created first and named afterwards, so each view keeps its name whatever index it
    // is moved to later.
    void make(int n) {
        for (int i = 0; i < n; ++i)
            tabs.createTab();
        for (int i = 0; i < n; ++i)
            tabs.viewAt(i)->setObjectName(QStringLiteral("tab%1").arg(i));
    }
    QStringList names() const {
        QStringList list;
        for (int i = 0; i < tabs.count(); ++i)
            list << tabs.widget(i)->objectName();
        return list;
    }
    // A separator is written as "-" so a whole menu compares as one flat list of strings.
    static QStringList texts(QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    }

    OpenTabWidget tabs;
};

TEST_F(TabWidgetTest, ClosingTheOnlyTabLeavesANewUntitledOne) {
    make(1);
    // QPointer turns null once the view is really deleted, which lets the test tell "removed from
    // the tabs" apart from "destroyed".
    QPointer<CefViewWidget> first = tabs.viewAt(0);
    tabs.closeTab(0);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_NE(tabs.currentView(), first.data());
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("(Untitled)"));
    EXPECT_TRUE(tabs.currentView()->url().isEmpty());
    EXPECT_FALSE(first.isNull()); // deleted later, not at once
    // Sending the queued DeferredDelete events runs the pending deleteLater, so only after this
    // call may the old view be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(tabs.tabBar()->isHidden());
}

// Trace: from index 4, next wraps to 0 and previous wraps back to 4; after closeOtherTabs(2) only
// "tab2" remains at index 0, and with a single tab next and previous both stay at 0.
TEST_F(TabWidgetTest, NextAndPreviousWrapAndCloseOthersKeepsTheMiddle) {
    make(5);
    tabs.setCurrentIndex(4);
    tabs.nextTab();
    EXPECT_EQ(tabs.currentIndex(), 0);
    tabs.previousTab();
    EXPECT_EQ(tabs.currentIndex(), 4);

    tabs.closeOtherTabs(2);
    EXPECT_EQ(names(), QStringList{"tab2"});
    EXPECT_EQ(tabs.currentIndex(), 0);
    tabs.nextTab();
    tabs.previousTab();
    EXPECT_EQ(tabs.currentIndex(), 0);
}

TEST_F(TabWidgetTest, FocusPassesToTheTabSelectedAfterRemoval) {
    make(3);
    // Selecting 0 and then 2 makes tab 0 the previously selected tab, so closing 2 must go back to
    // 0 rather than to its neighbour, tab 1.
    tabs.setCurrentIndex(0);
    tabs.setCurrentIndex(2);
    tabs.viewAt(2)->setFocus(Qt::OtherFocusReason);
    // Focus arrives asynchronously and may land on a child of the view, so the test waits and
    // accepts either the view or one of its descendants.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return tabs.viewAt(2)->isAncestorOf(QApplication::focusWidget()) ||
               QApplication::focusWidget() == tabs.viewAt(2);
    }));
    tabs.closeTab(2);
    // The previously selected tab, not the neighbour.
    EXPECT_EQ(tabs.currentView()->objectName(), QStringLiteral("tab0"));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == tabs.currentView() || tabs.currentView()->isAncestorOf(focus));
}

TEST_F(TabWidgetTest, TheMenuOffTheTabsAndOnATab) {
    make(2);
    // (-50, -50) lies outside every tab, which gives the short menu that has no per-tab entries.
    QMenu* off = tabs.contextMenu(QPoint(-50, -50));
    EXPECT_EQ(texts(off), (QStringList{"New &Tab", "-", "Reload All Tabs"}));
    // The caller owns the returned menu and deletes it.
    delete off;

    tabs.tabBar()->show();
    // The bar is shown first so that tabRect(1) gives a point on the second tab.
    QMenu* on = tabs.contextMenu(tabs.tabBar()->tabRect(1).center());
    EXPECT_EQ(texts(on), (QStringList{"New &Tab", "Clone Tab", "-", "&Close Tab",
                                      "Close &Other Tabs", "-", "Reload Tab", "Reload All Tabs"}));
    // The entries act on the tab under the point.
    on->actions().at(3)->trigger();
    // Entry 3 is "&Close Tab" (0 New Tab, 1 Clone Tab, 2 separator), so triggering it closes tab 1
    // and leaves only "tab0".
    EXPECT_EQ(names(), QStringList{"tab0"});
    delete on;
}

} // namespace
