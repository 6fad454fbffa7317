/*
 * Tests LanguageDialog's frame, section layout, keyword filter and selection signal. OwnEntries
 * builds LanguageParam entries absent from the RunEnv::languages() catalogue, while some tests
 * take real catalogue entries. Sections are added with addSection or addSectionOfKeys and
 * inspected through sectionList(), whose SectionWidgets expose their option labels and grid. The
 * helpers count options visible within a section and check its separator line.
 */
#include "form/dialog/LanguageDialog.h"
#include "RunEnv.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/SectionWidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace {

/// Entries of the test's own, which the catalogue does not hold.
class OwnEntries {
public:
    // Each entry derives its code and section from its name, for example "x" gives "code-x" and
    // "own-x", and all are AIUI entries.
    QVector<Languages::LanguageParam*> make(const QStringList& names) {
        QVector<Languages::LanguageParam*> params;
        for (const QString& name : names) {
            m_entries.emplace_back();
            Languages::LanguageParam& p = m_entries.back();
            p.uiName = name;
            p.code = QStringLiteral("code-") + name;
            p.section = QStringLiteral("own-") + name;
            p.type = Engines::AIUI;
            params << &p;
        }
        return params;
    }

private:
    // A deque keeps earlier elements in place on emplace_back, so pointers handed out by make stay
    // valid as more entries are added.
    std::deque<Languages::LanguageParam> m_entries;
};

// isVisibleTo(section) measures visibility relative to the section, so it works even when the
// dialog is not shown.
int visibleOptions(const SectionWidget* section) {
    int n = 0;
    for (const ClickableLabel* label : section->options())
        n += label->isVisibleTo(section) ? 1 : 0;
    return n;
}

bool lineShown(const SectionWidget* section) {
    auto* line = section->findChild<QFrame*>(QStringLiteral("line"));
    return line && line->isVisibleTo(section);
}

TEST(LanguageDialog, FormIsAFramelessMovablePicker) {
    LanguageDialog dialog;
    // The mask strips the window-type bits, leaving only the flags the dialog itself sets.
    EXPECT_EQ(dialog.objectName(), QStringLiteral("LanguageDialog"));
    // Only the window type bit is Qt's own addition for a window without parent.
    EXPECT_EQ(dialog.windowFlags() & ~Qt::WindowType_Mask,
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.property("canMove").toBool());
    EXPECT_EQ(dialog.keywordEdit()->width(), 182);
}

// Adding a section shows the line of the section that was last before it, so after A, B and C, A
// and B show lines and C does not.
TEST(LanguageDialog, OnlyTheLastSectionHidesItsLine) {
    OwnEntries own;
    LanguageDialog dialog;
    dialog.addSection(QStringLiteral("A"), own.make({QStringLiteral("a")}));
    ASSERT_EQ(dialog.sectionList().size(), 1);
    EXPECT_FALSE(lineShown(dialog.sectionList()[0]));
    dialog.addSection(QStringLiteral("B"), own.make({QStringLiteral("b")}));
    EXPECT_TRUE(lineShown(dialog.sectionList()[0]));
    EXPECT_FALSE(lineShown(dialog.sectionList()[1]));
    dialog.addSection(QStringLiteral("C"), own.make({QStringLiteral("c")}));
    EXPECT_TRUE(lineShown(dialog.sectionList()[0]));
    EXPECT_TRUE(lineShown(dialog.sectionList()[1]));
    EXPECT_FALSE(lineShown(dialog.sectionList()[2]));
}

// Option i sits at row i / 4 and column i % 4; the ninth, index 8, lands alone at row 2, column 0.
TEST(LanguageDialog, NineEntriesFillRowsOfFourFourAndOne) {
    OwnEntries own;
    LanguageDialog dialog;
    QStringList names;
    for (int i = 0; i < 9; ++i)
        names << QStringLiteral("L%1").arg(i);
    dialog.addSection(QStringLiteral("nine"), own.make(names));
    const SectionWidget* section = dialog.sectionList()[0];
    QGridLayout* grid = section->grid();
    ASSERT_EQ(section->options().size(), 9);
    for (int i = 0; i < 9; ++i) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(section->options()[i]), &row, &column, &rowSpan,
                              &columnSpan);
        EXPECT_EQ(row, i / 4) << i;
        EXPECT_EQ(column, i % 4) << i;
    }
}

// The keyword keeps the two names in section 1 that contain it and none in section 2; section 2
// itself stays visible though all its options are hidden, and clearing the text shows all four
// again.
TEST(LanguageDialog, KeywordFiltersEverySectionAndClearingShowsAll) {
    OwnEntries own;
    LanguageDialog dialog;
    dialog.addSection(QStringLiteral("1"), own.make({"英语", "普通话", "英式英语"}));
    dialog.addSection(QStringLiteral("2"), own.make({"粤语"}));
    dialog.show();
    dialog.keywordEdit()->setText(QStringLiteral("英"));
    EXPECT_EQ(visibleOptions(dialog.sectionList()[0]), 2);
    EXPECT_EQ(visibleOptions(dialog.sectionList()[1]), 0);
    EXPECT_TRUE(dialog.sectionList()[1]->isVisible());
    dialog.keywordEdit()->clear();
    EXPECT_EQ(visibleOptions(dialog.sectionList()[0]), 3);
    EXPECT_EQ(visibleOptions(dialog.sectionList()[1]), 1);
}

// Registering the pointer type lets the spy hold the signal's second argument; clicking a
// catalogue entry emits its code and that same pointer, then hides the dialog.
TEST(LanguageDialog, ChoosingACatalogueEntryGivesItsCodeAndTheEntry) {
    qRegisterMetaType<Languages::LanguageParam*>();
    const QVector<Languages::LanguageParam*> aiui =
        RunEnv::languages()->paramsOfType(Engines::AIUI);
    ASSERT_FALSE(aiui.isEmpty());
    Languages::LanguageParam* entry = aiui.first();
    LanguageDialog dialog;
    dialog.addSection(QStringLiteral("asr"), {entry});
    dialog.show();
    QSignalSpy spy(&dialog, &LanguageDialog::lanuageSelected);
    QTest::mouseClick(dialog.sectionList()[0]->options()[0], Qt::LeftButton);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), entry->code);
    EXPECT_EQ(spy[0][1].value<Languages::LanguageParam*>(), entry);
    EXPECT_FALSE(dialog.isVisible());
}

// An entry whose data is no catalogue key still emits a non-empty code, but a null entry pointer,
// and the dialog still closes.
TEST(LanguageDialog, DataThatIsNoCatalogueKeyGivesNullAndStillCloses) {
    OwnEntries own;
    LanguageDialog dialog;
    dialog.addSection(QStringLiteral("own"), own.make({QStringLiteral("x")}));
    dialog.show();
    QSignalSpy spy(&dialog, &LanguageDialog::lanuageSelected);
    QTest::mouseClick(dialog.sectionList()[0]->options()[0], Qt::LeftButton);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][1].value<Languages::LanguageParam*>(), nullptr);
    EXPECT_FALSE(spy[0][0].toString().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(LanguageDialog, SectionOfKeysListsTheNamedAiuiEntries) {
    const QVector<Languages::LanguageParam*> aiui =
        RunEnv::languages()->paramsOfType(Engines::AIUI);
    ASSERT_GE(aiui.size(), 2);
    // A key is the engine type as a number, a dash and the entry's section key; the second AIUI
    // entry is used so the test cannot pass just by taking the first.
    const QString key = QStringLiteral("%1-%2").arg(int(Engines::AIUI)).arg(aiui[1]->sectionKey());
    LanguageDialog dialog;
    dialog.addSectionOfKeys(QStringLiteral("one"), {key});
    // An empty key list yields a section holding every AIUI entry of the catalogue.
    dialog.addSectionOfKeys(QStringLiteral("all"), {});
    ASSERT_EQ(dialog.sectionList()[0]->options().size(), 1);
    EXPECT_EQ(dialog.sectionList()[0]->options()[0]->text(), aiui[1]->uiName);
    EXPECT_EQ(dialog.sectionList()[1]->options().size(), aiui.size());
}

} // namespace
