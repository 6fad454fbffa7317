/*
 * Checks the tab strip: ZTabBar's per-tab type and context lists, its size hints from the two
 * factors, the tab-button strip that follows the current page tab, the forwarding of left presses,
 * moves and double-clicks to the main window registered in AppHelper, URL drops turned into
 * openFileRequest signals, how ExTabBar and ZTabWidget hold their parts, and CustomTabStyle's
 * painting. Tests that set RunEnv::currentDevice or the main window clear them before returning,
 * since both point at locals.
 */
#include "MainWindowStandIn.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "qui/ExTabBar.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "qui/control/TabButtons.h"
#include "util/AppHelper.h"
#include "util/CustomTabStyle.h"

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

/// Lets tests call the protected size hint and event handlers.
class OpenBar : public ZTabBar {
public:
    using ZTabBar::dropEvent;
    using ZTabBar::tabSizeHint;
};

struct WithMainWindow {
    WithMainWindow() { AppHelper::instance()->setMainWindow(&window); }
    ~WithMainWindow() { AppHelper::instance()->setMainWindow(nullptr); }
    MainWindowStandIn window;
};

} // namespace

// Inserting at 3 into an empty list pads with type 0, giving 0,0,0,1, and insertion shifts later
// entries: 1,1 with 2 put at 1 gives 1,2,1. indexOfTabType(2, 1) returns tab 2 when it has type 1,
// otherwise the first tab of type 1 (0 for 1,0,0), otherwise -1. Out-of-range removals and reads
// change nothing and read 0.
TEST(TabBarLists, InsertionPadsAndSearchPrefersTheGivenTab) {
    ZTabBar bar;
    bar.insertTabType(3, 1);
    EXPECT_EQ(bar.tabTypes(), (QVector<int>{0, 0, 0, 1}));
    bar.insertTabContext(-1, nullptr);
    EXPECT_TRUE(bar.tabContexts().isEmpty());
    ZTabBar two;
    two.insertTabType(0, 1);
    two.insertTabType(1, 1);
    two.insertTabType(1, 2);
    EXPECT_EQ(two.tabTypes(), (QVector<int>{1, 2, 1}));

    const struct {
        QVector<int> types;
        int expected;
    } rows[] = {{{0, 1, 1}, 2}, {{1, 0, 0}, 0}, {{0, 0}, -1}, {{0, 0, 0}, -1}};
    for (const auto& row : rows) {
        ZTabBar b;
        for (int i = 0; i < row.types.size(); ++i)
            b.insertTabType(i, row.types.at(i));
        EXPECT_EQ(b.indexOfTabType(2, 1), row.expected);
    }
    two.removeTabInfo(7); // outside: a warning, nothing else
    EXPECT_EQ(two.tabTypes().size(), 3);
    EXPECT_EQ(two.tabType(9), 0);
}

// Page tabs (type 0) are 80 times the UI factor over the scale factor plus the caption, 80 x 1.5 /
// 1.25 = 96; device tabs (type 1) are 150 / 1.25 = 120 plus the caption, and an empty device
// caption is measured as the fixed device caption string. Height stays 72.
TEST(TabBarSizes, FactorsTextAndTheDeviceName) {
    OpenBar bar;
    bar.addTab(QStringLiteral("Page"));
    bar.addTab(QStringLiteral("Page"));
    bar.addTab(QString());
    bar.insertTabType(0, 0);
    bar.insertTabType(1, 1);
    bar.insertTabType(2, 1);
    bar.setUiScaleFactor(1.5);
    bar.setScaleFactor(1.25);
    const int text = QFontMetrics(bar.font()).size(0, QStringLiteral("Page")).width();
    EXPECT_EQ(bar.tabSizeHint(0), QSize(int(80 * 1.5 / 1.25 + text), 72));
    EXPECT_EQ(bar.tabSizeHint(1), QSize(int(150 / 1.25 + text), 72));
    const int device = QFontMetrics(bar.font()).size(0, QStringLiteral("我的设备")).width();
    EXPECT_EQ(bar.tabSizeHint(2).width(), int(150 / 1.25 + device));
}

// The strip sits on the current tab's right side only when that tab is a page tab and the product
// enables it, and it widens that tab's hint by its own width. Once disabled, it stays where it
// last was.
TEST(TabBarButtons, TheStripFollowsPageTabsOnlyWhenEnabled) {
    ProductInfo info;
    info.enableTabButtons = true;
    DeviceContext device;
    device.productInfo = &info;
    RunEnv::currentDevice = &device;
    OpenBar bar;
    for (int i = 0; i < 3; ++i) {
        bar.insertTabType(i, i == 1 ? 1 : 0);
        bar.addTab(QStringLiteral("Tab%1").arg(i));
    }
    bar.show();
    bar.setCurrentIndex(2);
    ASSERT_NE(bar.tabButtons(), nullptr);
    EXPECT_EQ(bar.tabButton(2, QTabBar::RightSide), bar.tabButtons());
    const int widened = bar.tabSizeHint(2).width();
    bar.setCurrentIndex(1); // a device tab: no strip anywhere
    EXPECT_EQ(bar.tabButton(2, QTabBar::RightSide), nullptr);
    EXPECT_EQ(bar.tabButton(1, QTabBar::RightSide), nullptr);
    EXPECT_EQ(bar.tabSizeHint(2).width(), widened - bar.tabButtons()->width());
    bar.setCurrentIndex(0);
    EXPECT_EQ(bar.tabButton(0, QTabBar::RightSide), bar.tabButtons());

    info.enableTabButtons = false;
    bar.setCurrentIndex(2);
    EXPECT_EQ(bar.tabButton(0, QTabBar::RightSide), bar.tabButtons()) << "nothing moves";
    EXPECT_EQ(bar.tabButton(2, QTabBar::RightSide), nullptr);
    RunEnv::currentDevice = nullptr;
}

// Right presses stay in the bar; left presses and moves with the left button held reach the main
// window too, without stopping the bar from selecting the tab.
TEST(TabBarMouse, LeftPressesAndMovesGoToTheMainWindow) {
    WithMainWindow main;
    ZTabBar bar;
    bar.addTab(QStringLiteral("A"));
    bar.addTab(QStringLiteral("B"));
    bar.resize(300, 40);
    bar.show();
    const QPoint onB = bar.tabRect(1).center();
    QTest::mousePress(&bar, Qt::RightButton, Qt::NoModifier, onB);
    EXPECT_TRUE(main.window.mouseEvents.isEmpty());
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, onB);
    EXPECT_EQ(main.window.mouseEvents, QList<QEvent::Type>{QEvent::MouseButtonPress});
    EXPECT_EQ(bar.currentIndex(), 1) << "the bar still selects the tab";
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(105, 105),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    EXPECT_EQ(main.window.mouseEvents.size(), 2);

    // A double-click on ExTabBar calls the main window's maximise once, and moves there are
    // forwarded as well.
    ExTabBar ex;
    ex.resize(400, 50);
    QTest::mouseDClick(&ex, Qt::LeftButton);
    EXPECT_EQ(main.window.maxClicks, 1);
    QApplication::sendEvent(&ex, &move);
    EXPECT_EQ(main.window.mouseEvents.size(), 3);
}

// The test passes as long as the double-click against a plain widget neither crashes nor aborts.
TEST(TabBarMouse, WithoutAWebMainWindowNothingIsForwarded) {
    QWidget plain;
    AppHelper::instance()->setMainWindow(&plain);
    ExTabBar ex;
    QTest::mouseDClick(&ex, Qt::LeftButton); // no slot: nothing happens
    AppHelper::instance()->setMainWindow(nullptr);
    SUCCEED();
}

// Each dropped URL becomes its own signal carrying the local path and the index of the tab under
// the drop point, here 0.
TEST(TabBarDrops, EachUrlIsAFileRequest) {
    OpenBar bar;
    bar.addTab(QStringLiteral("A"));
    bar.resize(200, 40);
    QSignalSpy spy(&bar, &ZTabBar::openFileRequest);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
    QDropEvent drop(bar.tabRect(0).center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    bar.dropEvent(&drop);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("/tmp/b.txt"));
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
}

// Setting a top-left corner widget also answers for the bottom-left corner and reparents it to the
// strip; the add button holds a single fixed character and starts hidden. The strip relays the
// adopted bar's current changes.
TEST(TabBarWidgets, ExTabBarHoldsItsPartsAndTheTabWidgetItsBar) {
    ZTabWidget tabs;
    ASSERT_NE(tabs.zTabBar(), nullptr);
    EXPECT_EQ(tabs.zTabBar()->objectName(), QStringLiteral("ZTabBar"));
    EXPECT_EQ(tabs.tabShape(), QTabWidget::Triangular);
    ExTabBar ex;
    QSignalSpy current(&ex, &ExTabBar::currentChanged);
    ex.setTabBar(tabs.zTabBar());
    auto* left = new QWidget;
    left->resize(30, 20);
    ex.setCornerWidget(left, Qt::TopLeftCorner);
    EXPECT_EQ(ex.cornerWidget(Qt::BottomLeftCorner), left);
    EXPECT_EQ(left->parentWidget(), &ex);
    EXPECT_EQ(ex.addButton()->text(), QString(QChar(0xE93D)));
    EXPECT_TRUE(ex.addButton()->isHidden());
    tabs.zTabBar()->addTab(QStringLiteral("A"));
    tabs.zTabBar()->addTab(QStringLiteral("B"));
    tabs.zTabBar()->setCurrentIndex(1);
    EXPECT_FALSE(current.isEmpty());
}

// The sample point must come out strongly red (red above 180, green below 100) for the style's
// picture to count as drawn.
TEST(TabBarPainting, CustomTabStyleDrawsItsPictures) {
    QTabBar bar;
    CustomTabStyle style;
    bar.setStyle(&style);
    bar.addTab(QStringLiteral("Pen"));
    bar.resize(200, 40);
    const QImage image = bar.grab().toImage();
    // The laser picture (red) sits 10 pixels in from the tab's left edge.
    const QRect tab = bar.tabRect(0);
    const QColor c = image.pixelColor(tab.left() + 20, tab.height() / 2);
    EXPECT_GT(c.red(), 180);
    EXPECT_LT(c.green(), 100);
    // The style is a local destroyed before the bar, so the bar goes back to the default style
    // first.
    bar.setStyle(nullptr);
}
