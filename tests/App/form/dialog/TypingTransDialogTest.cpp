/*
 * Drives TypingTransDialog with StandInTranslator installed as the translation client. It checks
 * that dictated chunks appear in the source area at once while their translations are shown in
 * chunk order. It also covers how failures, send, Escape and close behave, how a target-language
 * change retranslates, and how the dialog is sized per screen. Each test gets a fresh dialog over
 * a Device whose settings start at zh to en. The translator is a fixture member declared before
 * the dialog, so it is installed before the dialog is built and restored only after the dialog is
 * gone.
 */
#include "TranslationStandIns.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "form/CurrentScreen.h"
#include "form/dialog/TranslationForm.h"
#include "form/dialog/TypingTransDialog.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "qui/control/AnimationButton.h"
#include "qui/zwidgets/ZComboBox.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace transtest;

namespace {

class TypingTransDialogTest : public ::testing::Test {
protected:
    // bindCatalogue runs its body once per process, so the language entries exist before the
    // dialog fills its combo boxes. The from and to settings are written before construction
    // because the dialog is handed the names of those two setting fields.
    void SetUp() override {
        bindCatalogue();
        Configurations::get()->appConfig.language = QStringLiteral("zh_CN");
        device.setting.translation_fromLanguage = QStringLiteral("zh");
        device.setting.translation_toLanguage = QStringLiteral("en");
        dialog = std::make_unique<TypingTransDialog>(&device.context,
                                                     QStringLiteral("translation_fromLanguage"),
                                                     QStringLiteral("translation_toLanguage"));
        // The spy is made after the dialog and dropped before it in TearDown, so it never outlives
        // the object it watches.
        sent = std::make_unique<QSignalSpy>(dialog.get(), &TypingTransDialog::textSent);
    }
    void TearDown() override {
        // Spy first, then dialog: the reverse of SetUp.
        sent.reset();
        dialog.reset();
    }
    QString source() const { return dialog->form()->teText->toPlainText(); }
    QString shown() const { return dialog->form()->teTranslation->toPlainText(); }
    // Shows the dialog and feeds two chunks, A then B. With an unheld translator each chunk is
    // answered inside setText.
    void dictate() {
        dialog->show();
        dialog->setText(QStringLiteral("A"));
        dialog->setText(QStringLiteral("B"));
    }

    Device device;
    // Declared after device and before dialog, so every request the dialog makes lands here.
    StandInTranslator translator;
    std::unique_ptr<TypingTransDialog> dialog;
    std::unique_ptr<QSignalSpy> sent;
};

TEST_F(TypingTransDialogTest, ChunksShowAtOnceAndTranslationsKeepChunkOrder) {
    // Held replies queue in pending in request order: A's at index 0, B's at index 1.
    translator.held = true;
    dictate();
    dialog->setText(QString()); // ignored
    EXPECT_EQ(source(), QStringLiteral("AB"));
    // Each chunk is requested on its own, recorded as text:from>to.
    EXPECT_EQ(translator.asked, (QStringList{"A:zh>en", "B:zh>en"}));
    EXPECT_EQ(shown(), QString());
    // B's reply overtakes A's: A's translation still comes first.
    translator.answer(1);
    EXPECT_EQ(shown(), QStringLiteral("T(B)"));
    // After takeAt(1) removed B's reply, A's is the only one left and still sits at index 0.
    translator.answer(0);
    EXPECT_EQ(shown(), QStringLiteral("T(A)T(B)"));
    // text() is what a send would emit: the chunk translations joined in chunk order.
    EXPECT_EQ(dialog->text(), QStringLiteral("T(A)T(B)"));

    // text() spans dictations; the hide empties the areas.
    QTest::mouseClick(dialog->form()->btnSend, Qt::LeftButton);
    // One click emits the joined translation once.
    ASSERT_EQ(sent->count(), 1);
    EXPECT_EQ(sent->at(0).at(0).toString(), QStringLiteral("T(A)T(B)"));
    EXPECT_EQ(source(), QString());
    EXPECT_EQ(shown(), QString());
    // From here replies come at once. The area shows only this dictation's T(C), while text()
    // still holds A's and B's translations.
    translator.held = false;
    dialog->show();
    dialog->setText(QStringLiteral("C"));
    EXPECT_EQ(shown(), QStringLiteral("T(C)"));
    EXPECT_EQ(dialog->text(), QStringLiteral("T(A)T(B)T(C)"));
}

TEST_F(TypingTransDialogTest, AFailedTranslationIsAWarningAndIsNeitherShownNorSent) {
    translator.failing = true;
    dialog->show();
    dialog->setText(QStringLiteral("A"));
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(dialog->text(), QString());
    ToastDlg* toast = Toast::instance()->dialog();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->messageLabel()->text(), QStringLiteral("获取翻译出错: 54001 Invalid Sign"));
    // Send still emits, with an empty string.
    QTest::mouseClick(dialog->form()->btnSend, Qt::LeftButton);
    ASSERT_EQ(sent->count(), 1);
    EXPECT_EQ(sent->at(0).at(0).toString(), QString());
}

TEST_F(TypingTransDialogTest, EscapeSendsOnlyRightAfterNothingAndSendWithEmptyAreaEmitsEmpty) {
    dialog->show();
    // A send right after showing, with nothing dictated, emits an empty string.
    QTest::mouseClick(dialog->form()->btnSend, Qt::LeftButton);
    ASSERT_EQ(sent->count(), 1);
    EXPECT_EQ(sent->at(0).at(0).toString(), QString());

    // Esc in a later dictation after that send: nothing typed.
    dictate();
    // Escape hides the dialog and adds no second textSent emission.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(sent->count(), 1);

    // Close, then Esc: nothing either.
    dictate();
    // Close, a new dictation and Escape still leave the count at one.
    QTest::mouseClick(dialog->form()->btnClose, Qt::LeftButton);
    dictate();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(sent->count(), 1);
}

TEST_F(TypingTransDialogTest, ATargetChangeRetranslatesTheWholeSource) {
    dictate();
    ZComboBox* to = dialog->form()->cbTranslationLangTo;
    EXPECT_EQ(to->currentData().toString(), QStringLiteral("en"));
    // In this dialog the source combo is disabled and the play button hidden.
    EXPECT_FALSE(dialog->form()->cbTranslationLangFrom->isEnabled());
    EXPECT_TRUE(dialog->form()->btnPlay->isHidden());
    // Changing the target writes jp into the device settings and translates the whole source AB in
    // one request.
    to->setCurrentIndex(to->findData(QStringLiteral("jp")));
    EXPECT_EQ(device.setting.translation_toLanguage, QStringLiteral("jp"));
    EXPECT_EQ(translator.asked.last(), QStringLiteral("AB:zh>jp"));
    EXPECT_EQ(shown(), QStringLiteral("T(AB)"));
    // The next chunk shows this dictation's chunk translations plus its own.
    dialog->setText(QStringLiteral("C"));
    EXPECT_EQ(shown(), QStringLiteral("T(A)T(B)T(C)"));
    // The translate button replaces them with the whole text's translation.
    QTest::mouseClick(dialog->form()->btnTranslate, Qt::LeftButton);
    EXPECT_EQ(shown(), QStringLiteral("T(ABC)"));
    // text() keeps the per-chunk translations, not the whole-text one shown by the button.
    EXPECT_EQ(dialog->text(), QStringLiteral("T(A)T(B)T(C)"));
}

// Before each show the test sets the available screen rect and scale percent. ScreenScaler
// records, per widget, the size key it applied.
TEST_F(TypingTransDialogTest, SizeFollowsTheScreenClassOfTheMainWindow) {
    const struct {
        QRect screen;
        int scale;
        const char* key;
        QSize size;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), 200, "1920x1080x175", QSize(744, 558)},
        {QRect(0, 0, 2736, 1824), 100, "2736x1824x125", QSize(992, 744)},
        {QRect(0, 0, 2560, 1600), 275, "2560x1600x275", QSize(620, 465)},
    };
    // Each case sets screen and scale, shows, and checks the applied key and the resulting size.
    // The hide lets the next show rescale.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        screenAvailableRect = c.screen;
        screenScalePercent = c.scale;
        dialog->show();
        EXPECT_EQ(ScreenScaler::instance()->m_appliedSizeKeys.value(dialog.get()),
                  QString::fromLatin1(c.key));
        EXPECT_EQ(dialog->size(), c.size);
        dialog->hide();
    }
    // 17 points at 2736 × 1824 (two less in the text areas).
    screenAvailableRect = QRect(0, 0, 2736, 1824);
    screenScalePercent = 100;
    dialog->show();
    // The send button gets 17 points on this screen.
    EXPECT_EQ(dialog->form()->btnSend->font().pointSize(), 17);
    dialog->hide();
    // The same screen again: not rescaled.
    dialog->resize(700, 500);
    dialog->show();
    // Showing on the screen whose key was last applied leaves a manual 700 × 500 size alone.
    EXPECT_EQ(dialog->size(), QSize(700, 500));
    dialog->hide();
    // Puts the screen back at 1920 × 1080 and 100% for later tests.
    screenAvailableRect = QRect(0, 0, 1920, 1080);
    screenScalePercent = 100;
}

} // namespace
