/*
 * Tests SectionWidget and CheckBoxItem as built from their forms. It checks object names, the
 * title and separator toggles, how addOptions places ClickableLabel options into the grid row by
 * row at the current column count, and how filterOptions hides them. It also checks which signals
 * a click on an option or on the check box row emits. Warnings are read from the shared
 * LogCapture, which each test that counts them clears first.
 */
#include "support/LogCapture.h"

#include "qui/control/CheckBoxItem.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/InfoLabel.h"
#include "qui/control/SectionWidget.h"

#include <QCheckBox>

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Returns the grid cell of a widget as a point with the column in x and the row in y.
QPoint cellOf(SectionWidget& section, QWidget* widget) {
    const int index = section.grid()->indexOf(widget);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    section.grid()->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}

} // namespace

// The title starts as Title and setTitle replaces it; the grid defaults to spacing 15 and four
// columns.
TEST(Section, TheFormCarriesItsNames) {
    SectionWidget section;
    EXPECT_EQ(section.objectName(), QStringLiteral("SectionWidget"));
    auto* title = section.findChild<QLabel*>(QStringLiteral("lbSectionTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Title"));
    section.setTitle(QStringLiteral("中文"));
    EXPECT_EQ(title->text(), QStringLiteral("中文"));
    section.setTitleHidden(true);
    EXPECT_TRUE(title->isHidden());
    ASSERT_NE(section.findChild<QFrame*>(QStringLiteral("gridFrame")), nullptr);
    EXPECT_EQ(section.grid()->objectName(), QStringLiteral("glt"));
    EXPECT_EQ(section.grid()->spacing(), 15);
    EXPECT_EQ(section.columnCount(), 4);
}

// Hiding the line must leave the title visible, and showing the line again restores it.
TEST(Section, SetLineHiddenTogglesOnlyTheSeparator) {
    SectionWidget section;
    auto* line = section.findChild<QFrame*>(QStringLiteral("line"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->frameShape(), QFrame::HLine);
    section.setLineHidden(true);
    EXPECT_TRUE(line->isHidden());
    EXPECT_FALSE(section.findChild<QLabel*>(QStringLiteral("lbSectionTitle"))->isHidden());
    section.setLineHidden(false);
    EXPECT_FALSE(line->isHidden());
}

// Three labels against two data values are refused as a whole: no option, no grid item and exactly
// one warning. Without data the options are still added, each with invalid custom data.
TEST(Section, MismatchedDataAddNothingAndWarn) {
    testsupport::LogCapture::instance().clear();
    SectionWidget section;
    section.addOptions({"a", "b", "c"}, {1, 2});
    EXPECT_TRUE(section.options().isEmpty());
    EXPECT_EQ(section.grid()->count(), 0);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("SectionWidget addOptions 传入参数labels  和 datas "
                                           "数量不一致!"),
                            QsLogging::WarnLevel)
                  .size(),
              1);

    section.addOptions({"a", "b", "c"});
    ASSERT_EQ(section.options().size(), 3);
    EXPECT_FALSE(section.options().at(2)->customData().isValid());
}

// Placement follows one running count of grid widgets. With four columns the option at index 4
// goes to row 1, column 0, and the extra label at index 5 goes to column 1. At two columns index 6
// lands in row 6 / 2 = 3, column 0. A column count of 0 reads back as 1, so index 7 lands in row
// 7.
TEST(Section, OptionsFillTheGridRowByRow) {
    SectionWidget section;
    section.addOptions({"1", "2", "3", "4", "5"}, {1, 2, 3, 4, 5});
    ASSERT_EQ(section.options().size(), 5);
    EXPECT_EQ(cellOf(section, section.options().at(3)), QPoint(3, 0));
    EXPECT_EQ(cellOf(section, section.options().at(4)), QPoint(0, 1)) << "fifth of four";

    QWidget* extra = new QLabel(QStringLiteral("extra"));
    section.addGridWidget(extra);
    EXPECT_EQ(cellOf(section, extra), QPoint(1, 1));

    section.setColumnCount(2);
    section.addOptions({"7"});
    EXPECT_EQ(cellOf(section, section.options().last()), QPoint(0, 3));
    section.setColumnCount(0);
    EXPECT_EQ(section.columnCount(), 1);
    section.addOptions({"8"});
    EXPECT_EQ(cellOf(section, section.options().last()), QPoint(0, 7));
}

// A keyword hides the options whose text lacks it and leaves other grid widgets and all cells as
// they were. The match is case-sensitive, so english hides English, and an empty keyword shows
// every option again.
TEST(Section, TheFilterHidesOptionsWithoutTheKeyword) {
    SectionWidget section;
    section.addOptions({QStringLiteral("中文"), QStringLiteral("English"), QStringLiteral("中英"),
                        QStringLiteral("日本語")});
    QLabel* other = new QLabel(QStringLiteral("not an option"));
    section.addGridWidget(other);
    section.filterOptions(QStringLiteral("中"));
    QStringList shown;
    for (ClickableLabel* option : section.options()) {
        if (!option->isHidden())
            shown << option->text();
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("中文"), QStringLiteral("中英")}));
    EXPECT_FALSE(other->isHidden()) << "only options are filtered";
    EXPECT_EQ(cellOf(section, section.options().at(3)), QPoint(3, 0)) << "cells are kept";
    section.filterOptions(QStringLiteral("english"));
    EXPECT_TRUE(section.options().at(1)->isHidden()) << "case-sensitive";
    section.filterOptions(QString());
    for (ClickableLabel* option : section.options())
        EXPECT_FALSE(option->isHidden());
}

// A click on the second option emits its text together with the data it was created with.
TEST(Section, AClickReportsTheOptionTextAndData) {
    SectionWidget section;
    section.addOptions({QStringLiteral("en"), QStringLiteral("zh")},
                       {QStringLiteral("en-US"), QStringLiteral("zh-CN")});
    section.show();
    QSignalSpy spy(&section, &SectionWidget::labelSelected);
    QTest::mouseClick(section.options().at(1), Qt::LeftButton);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("zh"));
    // The data argument may arrive as a QVariant holding a QVariant, so it is unwrapped once
    // before the comparison.
    QVariant data = spy.at(0).at(1);
    if (data.userType() == QMetaType::QVariant)
        data = data.value<QVariant>();
    EXPECT_EQ(data, QVariant(QStringLiteral("zh-CN")));
    section.label_clicked(nullptr); // no sender: ignored
    EXPECT_EQ(spy.size(), 1);
}

// Each added clickable or info label goes after the check box and before the trailing spacer, in
// call order, giving five layout items. The info label is a 19 by 19 icon whose tooltip carries
// the text and the duration.
TEST(Section, ACheckBoxRowCarriesTextsAndInfoIconsInOrder) {
    CheckBoxItem item;
    EXPECT_EQ(item.objectName(), QStringLiteral("CheckBoxItem"));
    EXPECT_EQ(item.checkBox()->objectName(), QStringLiteral("cbItem"));
    item.setText(QStringLiteral("remember"));
    EXPECT_EQ(item.checkBox()->text(), QStringLiteral("remember"));
    ClickableLabel* first = item.addClickableLabel(QStringLiteral("terms"));
    InfoLabel* info = item.addInfoLabel(QStringLiteral("why"), 3000);
    ClickableLabel* last = item.addClickableLabel(QStringLiteral("privacy"));
    QLayout* row = item.layout();
    ASSERT_EQ(row->count(), 5);
    EXPECT_EQ(row->indexOf(first), 1);
    EXPECT_EQ(row->indexOf(info), 2);
    EXPECT_EQ(row->indexOf(last), 3);
    EXPECT_NE(row->itemAt(4)->spacerItem(), nullptr) << "the spacer closes the row";
    EXPECT_EQ(info->size(), QSize(19, 19));
    EXPECT_EQ(info->toolTip(), QStringLiteral("why"));
    EXPECT_EQ(info->toolTipDuration(), 3000);
    EXPECT_FALSE(info->pixmap(Qt::ReturnByValue).isNull());

    item.show();
    // One check box click reports Qt::Checked once, and a click on a row label emits
    // checkItem_labelClick once.
    QSignalSpy states(&item, &CheckBoxItem::checkItem_checkStateChanged);
    QSignalSpy clicks(&item, &CheckBoxItem::checkItem_labelClick);
    item.checkBox()->click();
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.at(0).at(0).toInt(), int(Qt::Checked));
    EXPECT_EQ(clicks.size(), 1);
    item.hideCheckBox();
    EXPECT_TRUE(item.checkBox()->isHidden());
}
