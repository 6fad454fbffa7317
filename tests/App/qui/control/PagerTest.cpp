/*
 * Tests PageNavigator through its public accessors: how pages are counted from a total and a page
 * size, and which numbered buttons and ellipses show around the current page. It also covers how
 * the previous, next, last and ellipsis buttons and Enter in the jump box move the page, and what
 * an empty or replaced page info leaves behind. Two helpers read the visible state: shownRow walks
 * the layout in order and currentMarked reads the currentPage property of the numbered buttons.
 * Whether previous and next are usable is read from isCheckable.
 */
#include "qui/control/PageNavigator.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

/// The numbered buttons and ellipses shown, in row order.
QString shownRow(PageNavigator& pager) {
    QStringList texts;
    QLayout* row = pager.layout();
    // Walks the layout items in order and skips anything that is not a push button, any hidden
    // button and any button without text, so only the visible numbered buttons and ellipses make
    // up the row.
    for (int i = 0; i < row->count(); ++i) {
        auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget());
        if (!button || button->isHidden() || button->text().isEmpty())
            continue;
        // The pager's three-dot text is mapped to the single ellipsis character that the expected
        // rows use.
        texts << (button->text() == QLatin1String("...") ? QStringLiteral("…") : button->text());
    }
    return texts.join(QLatin1Char(' '));
}

// Joins the texts of the numbered buttons whose currentPage property reads true; a single number
// is expected.
QString currentMarked(PageNavigator& pager) {
    QStringList marked;
    for (QPushButton* button : pager.numberedButtons()) {
        if (button->property("currentPage").toString() == QLatin1String("true"))
            marked << button->text();
    }
    return marked.join(QLatin1Char(','));
}

} // namespace

// 95 items at 5 per page give 19 pages. With a window of 7, the row holds page 1, page 19 and five
// middle pages centred on the current one, so page 10 shows 8 to 12. An ellipsis appears only
// where the middle pages leave a gap to an end, so pages 1 to 4 run 2 to 6 and pages 16 to 19 run
// 14 to 18.
TEST(Pager, NineteenPagesShowTheirWindowAroundTheCurrentPage) {
    PageNavigator pager;
    pager.setPageInfo(95, 5, 7);
    EXPECT_EQ(pager.pageCount(), 19);
    EXPECT_EQ(pager.window(), 7);
    EXPECT_EQ(pager.totalLabel()->text(), QStringLiteral("共95条"));
    struct Case {
        int page;
        const char* row;
    };
    const Case cases[] = {
        {1, "1 2 3 4 5 6 … 19"},         {4, "1 2 3 4 5 6 … 19"},
        {5, "1 … 3 4 5 6 7 … 19"},       {10, "1 … 8 9 10 11 12 … 19"},
        {15, "1 … 13 14 15 16 17 … 19"}, {16, "1 … 14 15 16 17 18 19"},
        {19, "1 … 14 15 16 17 18 19"},
    };
    for (const Case& c : cases) {
        // Each page is set directly, and the row, the marked button and the jump box text must all
        // follow it.
        pager.setCurrentPage(c.page);
        EXPECT_EQ(shownRow(pager), QString::fromUtf8(c.row)) << "page " << c.page;
        EXPECT_EQ(currentMarked(pager), QString::number(c.page));
        EXPECT_EQ(pager.jumpBox()->text(), QString::number(c.page));
    }
}

// The clicks run 1, 2, 7, 19, 14. An ellipsis moves by the window less two, here 5, so the right
// one goes from 2 to 7 and the left one from 19 to 14.
TEST(Pager, ClicksAndTheJumpBoxMoveBetweenPages) {
    PageNavigator pager;
    pager.setPageInfo(95, 5, 7);
    pager.show();
    QSignalSpy spy(&pager, &PageNavigator::currentPageChanged);
    // On page 1 previous is not checkable, and its click changes nothing and emits nothing, so
    // four moving clicks give four signals.
    QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
    EXPECT_EQ(pager.currentPage(), 1) << "previous is unusable on page 1";
    EXPECT_FALSE(pager.previousButton()->isCheckable());
    QTest::mouseClick(pager.nextButton(), Qt::LeftButton);
    EXPECT_EQ(pager.currentPage(), 2);
    QTest::mouseClick(pager.rightEllipsis(), Qt::LeftButton);
    EXPECT_EQ(pager.currentPage(), 7) << "an ellipsis jumps by the window less two";
    QTest::mouseClick(pager.lastButton(), Qt::LeftButton);
    EXPECT_EQ(pager.currentPage(), 19);
    EXPECT_FALSE(pager.nextButton()->isCheckable());
    QTest::mouseClick(pager.leftEllipsis(), Qt::LeftButton);
    EXPECT_EQ(pager.currentPage(), 14);
    EXPECT_EQ(spy.size(), 4) << "the refused previous click reported nothing";

    // 500 is past the 19 pages, and the box lands on the last page.
    pager.jumpBox()->clear();
    QTest::keyClicks(pager.jumpBox(), QStringLiteral("500"));
    QTest::keyClick(pager.jumpBox(), Qt::Key_Return);
    EXPECT_EQ(pager.currentPage(), 19);
    pager.jumpBox()->clear();
    // Enter commits the box like Return does.
    QTest::keyClick(pager.jumpBox(), Qt::Key_Enter);
    EXPECT_EQ(pager.currentPage(), 1) << "an empty box reads as 0, raised to 1";
}

// Edge totals: no items give zero pages and current page 0, yet one button labelled 1 still shows.
// 11 items at 10 per page give 2 pages. The last button hides below two pages.
TEST(Pager, SmallAndEmptyTotals) {
    struct Case {
        int total;
        int pageSize;
        int pages;
        int current;
        const char* row;
        bool previousUsable;
        bool nextUsable;
    };
    const Case cases[] = {
        {0, 10, 0, 0, "1", true, false},
        {10, 10, 1, 1, "1", false, false},
        {11, 10, 2, 1, "1 2", false, true},
        {3, 0, 3, 1, "1 2 3", false, true}, // a page size of 0 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        PageNavigator pager;
        pager.setPageInfo(c.total, c.pageSize, 7);
        EXPECT_EQ(pager.pageCount(), c.pages);
        EXPECT_EQ(pager.currentPage(), c.current);
        EXPECT_EQ(shownRow(pager), QString::fromLatin1(c.row));
        EXPECT_EQ(pager.lastButton()->isHidden(), c.pages < 2);
        EXPECT_EQ(pager.previousButton()->isCheckable(), c.previousUsable);
        EXPECT_EQ(pager.nextButton()->isCheckable(), c.nextUsable);
        pager.show();
        // A previous click must leave each pager on the page it started on.
        QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
        EXPECT_EQ(pager.currentPage(), c.current);
    }
}

// Before setPageInfo every count is zero, and clicks on the ellipsis or on the first button emit
// no page change.
TEST(Pager, BeforeItsInfoThePagerIsEmptyAndClicksDoNothing) {
    PageNavigator pager;
    pager.show();
    EXPECT_EQ(pager.currentPage(), 0);
    EXPECT_EQ(pager.pageCount(), 0);
    EXPECT_EQ(pager.window(), 0);
    QSignalSpy spy(&pager, &PageNavigator::currentPageChanged);
    QTest::mouseClick(pager.rightEllipsis(), Qt::LeftButton);
    QTest::mouseClick(pager.firstButton(), Qt::LeftButton);
    EXPECT_TRUE(spy.isEmpty());
}

// Replacing 95/5 with 30/10 gives 3 pages. The old numbered buttons go away, leaving seven push
// buttons in all.
TEST(Pager, ASecondPageInfoReplacesTheEarlierButtons) {
    PageNavigator pager;
    pager.setPageInfo(95, 5, 7);
    pager.setPageInfo(30, 10, 7);
    EXPECT_EQ(pager.pageCount(), 3);
    EXPECT_EQ(pager.numberedButtons().size(), 3) << "first, last and one middle button";
    EXPECT_EQ(shownRow(pager), QStringLiteral("1 2 3"));
    EXPECT_EQ(pager.layout()->indexOf(pager.totalLabel()), 0) << "the row is laid out once";
    EXPECT_EQ(pager.findChildren<QPushButton*>().size(), 7);
}
