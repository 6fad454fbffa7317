/*
 * Tests TranSettingItem, a row of two language combo boxes that writes a source and a target
 * language into the snapshot fields of a MouseSetting reached through a DeviceContext. The fixture
 * registers test languages for two engines once per suite. Before each test it clears any toast,
 * resets the target to en, attaches the setting to the context and fills the row's lists. Tests
 * bind the row with setContext followed by onContextChanged. Choosing a source language either
 * writes a matching target key or shows a warning toast.
 */
#include "RunEnv.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/mouse/common/MouseSetting.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "qui/control/TranSettingItem.h"
#include "qui/zwidgets/ZComboBox.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keys naming the MouseSetting fields that the row reads and writes.
const QString kFrom = QStringLiteral("snapshot_tranFromLanguage");
const QString kTo = QStringLiteral("snapshot_tranToLanguage");

/// The text of the toast shown since the last call, or empty.
QString takeToast() {
    // Hiding the dialog is what makes the next call return empty unless a new toast has been
    // shown.
    ToastDlg* dialog = Toast::instance()->dialog();
    if (!dialog || !dialog->isVisible())
        return QString();
    const QString text = dialog->messageLabel()->text();
    dialog->hide();
    return text;
}

class TranSettingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // qa under Google and qa-x under the XF engine share the section qa-section, while qb has
        // no XF entry; the match and no-match tests depend on this.
        Languages* languages = RunEnv::languages();
        // Two source languages of the one engine, one of them known to the other.
        languages->addLanguageParam(Engines::GOOGLE_TRANS, QStringLiteral("qa-section"), QString(),
                                    QStringLiteral("qa"), QString(), QStringLiteral("QA-Lang"), 0);
        languages->addLanguageParam(Engines::GOOGLE_TRANS, QStringLiteral("qb-section"), QString(),
                                    QStringLiteral("qb"), QString(), QStringLiteral("QB-Lang"), 0);
        languages->addLanguageParam(Engines::XF_TRANS, QStringLiteral("qa-section"), QString(),
                                    QStringLiteral("qa-x"), QString(), QStringLiteral("QA-X"), 0);
    }

    // The target starts at en, so a target left unchanged shows up in the checks.
    void SetUp() override {
        takeToast();
        setting.snapshot_tranToLanguage = QStringLiteral("en");
        context.setting = &setting;
        row.initLanguages(Engines::GOOGLE_TRANS, kFrom, Engines::XF_TRANS, kTo, kTo);
    }

    // Selects the source entry whose item data is the key and fails if no entry has it. Changing
    // the current index is what leads to the write or the warning.
    void pick(const QString& key) {
        ZComboBox* box = row.fromComboBox();
        const int index = box->findData(key);
        ASSERT_GE(index, 0) << key.toStdString();
        box->setCurrentIndex(index);
    }

    MouseSetting setting;
    DeviceContext context;
    TranSettingItem row;
};

TEST_F(TranSettingTest, TheFormCarriesItsNames) {
    EXPECT_EQ(row.objectName(), QStringLiteral("TranSettingItem"));
    EXPECT_EQ(row.fromComboBox()->objectName(), QStringLiteral("cbTranLangFrom"));
    EXPECT_EQ(row.toComboBox()->objectName(), QStringLiteral("cbTranLangTo"));
    EXPECT_EQ(row.fromComboBox()->minimumWidth(), 150);
    auto* into = row.findChild<QLabel*>(QStringLiteral("fm3_lb2_2"));
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(into->text(), QStringLiteral("翻译为"));
    auto* arrow = row.findChild<QLabel*>(QStringLiteral("lbArrow_2"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->pixmap(Qt::ReturnByValue).isNull());
    row.setLanguageLabel(QStringLiteral("源"));
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("lbLanguage"))->text(), QStringLiteral("源"));
    EXPECT_TRUE(row.fromComboBox()->isEditable());
    EXPECT_EQ(row.fromComboBox()->currentIndex(), -1) << "nothing current until bound";
    EXPECT_EQ(row.sourceEngineType(), Engines::GOOGLE_TRANS);
    EXPECT_EQ(row.targetEngineType(), Engines::XF_TRANS);
}

TEST_F(TranSettingTest, AMatchWritesTheTargetParamKey) {
    // Picking qa writes qa as the source and its XF counterpart qa-x as the target, with no toast.
    row.setContext(&context);
    row.onContextChanged();
    pick(QStringLiteral("qa"));
    EXPECT_EQ(setting.snapshot_tranToLanguage, QStringLiteral("qa-x"));
    EXPECT_EQ(setting.snapshot_tranFromLanguage, QStringLiteral("qa"));
    EXPECT_EQ(takeToast(), QString());
}

TEST_F(TranSettingTest, NoMatchWarnsAndLeavesTheTargetAlone) {
    // qb has no XF counterpart, so the target stays en and a toast names QB-Lang.
    row.setContext(&context);
    row.onContextChanged();
    pick(QStringLiteral("qb"));
    EXPECT_EQ(setting.snapshot_tranToLanguage, QStringLiteral("en"));
    EXPECT_EQ(takeToast(), QStringLiteral("翻译语言不支持QB-Lang,设置会导致翻译无法生效!"));
}

// Before any context is set, and again with a context that has no setting, picking languages
// writes nothing.
TEST_F(TranSettingTest, WithoutAContextNothingIsWritten) {
    pick(QStringLiteral("qa"));
    EXPECT_EQ(setting.snapshot_tranToLanguage, QStringLiteral("en"));
    EXPECT_EQ(takeToast(), QString());
    DeviceContext bare;
    row.setContext(&bare);
    row.onContextChanged(); // no settings record: nothing bound
    pick(QStringLiteral("qb"));
    pick(QStringLiteral("qa"));
    EXPECT_EQ(setting.snapshot_tranToLanguage, QStringLiteral("en"));
}

// Binding shows the record's stored qb and qa-x and leaves the state at Loaded.
TEST_F(TranSettingTest, BindingSelectsTheRecordsValuesWithoutWriting) {
    setting.snapshot_tranFromLanguage = QStringLiteral("qb");
    setting.snapshot_tranToLanguage = QStringLiteral("qa-x");
    setting.setState(DataCore::Loaded);
    row.setContext(&context);
    row.onContextChanged();
    EXPECT_EQ(row.fromComboBox()->currentData(), QVariant(QStringLiteral("qb")));
    EXPECT_EQ(row.toComboBox()->currentData(), QVariant(QStringLiteral("qa-x")));
    EXPECT_EQ(setting.state(), int(DataCore::Loaded));
    EXPECT_EQ(takeToast(), QString()) << "showing the record is no choice";
}

TEST_F(TranSettingTest, SameTypeLanguagesKeepTheTargetType) {
    // This local row shadows the fixture's. With one engine on both sides the target engine reads
    // as unknown, and both lists hold the same number of entries.
    TranSettingItem same;
    TranSettingItem& row = same;
    row.setSameTypeLanguages(Engines::GOOGLE_TRANS, kFrom, kTo);
    EXPECT_EQ(row.sourceEngineType(), Engines::GOOGLE_TRANS);
    EXPECT_EQ(row.targetEngineType(), Engines::ENGINE_UNKNOWN);
    EXPECT_EQ(row.fromComboBox()->count(), row.toComboBox()->count());
    EXPECT_GE(row.fromComboBox()->findData(QStringLiteral("qa")), 0);
}

} // namespace
