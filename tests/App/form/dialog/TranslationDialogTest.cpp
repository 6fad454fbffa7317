/*
 * Tests the translation dialog in its two modes. Mode 0 is word picking, whose source list holds
 * only auto. Mode 1 is screenshots, whose source list holds the OCR languages. SetUp binds the
 * catalogue, sets the app language and the four device settings, and clears the log. Dialogs are
 * built on the fixture's device context, and the translator records each request in asked as
 * "text:from>to". Read-aloud goes through the static ReadAloud hook, which RecordingPlayer
 * replaces with a playback that blocks on a semaphore, so each test decides when a playback ends.
 * Further tests cover copying, font size, a missing context, edge placement and rescaling.
 */
#include "TranslationStandIns.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "device/mouse/common/MouseSetting.h"
#include "form/CurrentScreen.h"
#include "form/dialog/TranslationDialog.h"
#include "form/dialog/TranslationForm.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/zwidgets/ZComboBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using testsupport::LogCapture;
using namespace transtest;

namespace {

/// Read-aloud that plays until its key is stopped (or the test lets it end) and records the
/// keys it was asked to play and stop.
struct RecordingPlayer {
    // play records "key/language" under the mutex, then blocks on finish until a stop or the test
    // releases it, reports status 1 and counts itself in ended. Because play blocks while the test
    // continues, it runs on another thread, hence the mutex and the atomic counter.
    RecordingPlayer() {
        TranslationDialog::ReadAloud seam;
        seam.play = [this](const QString&, const QString& language, const QString& key,
                           std::function<void(int, QString)> done) {
            {
                QMutexLocker lock(&mutex);
                played << key + QLatin1Char('/') + language;
            }
            finish.acquire();
            done(1, QStringLiteral("语音播报完成"));
            ++ended;
        };
        seam.stop = [this](const QString& key) {
            {
                QMutexLocker lock(&mutex);
                stopped << key;
            }
            // Each stop releases one permit, ending one blocked playback.
            finish.release();
        };
        TranslationDialog::setReadAloud(seam);
    }
    // Releases 100 permits so no playback stays blocked, then waits until every started playback
    // has returned. Only after that does it remove the hook, because the lambdas capture this.
    ~RecordingPlayer() {
        finish.release(100);
        testsupport::waitUntil([this] { return ended.load() == startedCount(); });
        TranslationDialog::setReadAloud({});
    }
    int startedCount() {
        QMutexLocker lock(&mutex);
        return played.size();
    }
    QStringList playedKeys() {
        QMutexLocker lock(&mutex);
        return played;
    }
    QStringList stoppedKeys() {
        QMutexLocker lock(&mutex);
        return stopped;
    }
    QMutex mutex;
    QStringList played;
    QStringList stopped;
    QSemaphore finish;
    std::atomic<int> ended{0};
};

// The toast dialog's message text, or empty if no toast dialog exists yet.
QString lastToast() {
    ToastDlg* dialog = Toast::instance()->dialog();
    return dialog ? dialog->messageLabel()->text() : QString();
}

class TranslationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        bindCatalogue();
        // The Chinese app language is what makes labels and toasts compare against Chinese text
        // below.
        Configurations::get()->appConfig.language = QStringLiteral("zh_CN");
        device.setting.getword_tranFromLanguage = QStringLiteral("auto");
        device.setting.getword_tranToLanguage = QStringLiteral("en");
        device.setting.snapshot_ocrLanguage = QStringLiteral("CHN_ENG");
        device.setting.snapshot_tranToLanguage = QStringLiteral("en");
        LogCapture::instance().clear();
    }
    std::unique_ptr<TranslationDialog> wordPick() {
        return std::make_unique<TranslationDialog>(0, &device.context,
                                                   QStringLiteral("getword_tranFromLanguage"),
                                                   QStringLiteral("getword_tranToLanguage"));
    }
    std::unique_ptr<TranslationDialog> screenshot() {
        return std::make_unique<TranslationDialog>(1, &device.context,
                                                   QStringLiteral("snapshot_ocrLanguage"),
                                                   QStringLiteral("snapshot_tranToLanguage"));
    }
    // The index of the item with this data, or -1 if there is none.
    static int indexOf(ZComboBox* box, const char* data) {
        return box->findData(QString::fromLatin1(data));
    }

    Device device;
    StandInTranslator translator;
};

TEST_F(TranslationDialogTest, WordPickListsOnlyAutoAndATargetChangeTranslates) {
    auto dialog = wordPick();
    TranslationForm* f = dialog->form();
    ASSERT_EQ(f->cbTranslationLangFrom->count(), 1);
    EXPECT_EQ(f->cbTranslationLangFrom->itemData(0).toString(), QStringLiteral("auto"));
    EXPECT_EQ(f->cbTranslationLangFrom->itemText(0), QStringLiteral("自动"));
    EXPECT_EQ(f->cbTranslationLangTo->currentData().toString(), QStringLiteral("en"));
    EXPECT_TRUE(f->fmDialog->isHidden());
    EXPECT_EQ(f->lbToTranslate->size(), QSize(62, 62));

    dialog->setText(QStringLiteral("你好"));
    // Changing the target translates at once from auto and stores "jp" in the device setting.
    f->cbTranslationLangTo->setCurrentIndex(indexOf(f->cbTranslationLangTo, "jp"));
    EXPECT_EQ(translator.asked, QStringList{"你好:auto>jp"});
    EXPECT_EQ(device.setting.getword_tranToLanguage, QStringLiteral("jp"));
    EXPECT_EQ(f->teTranslation->toPlainText(), QStringLiteral("T(你好)"));

    // The translate button replaces the accumulated translation.
    dialog->appendTranslation(QStringLiteral("old "));
    // Translate replaces the area: the "old " text appended before is gone afterwards.
    QTest::mouseClick(f->btnTranslate, Qt::LeftButton);
    EXPECT_EQ(translator.asked.last(), QStringLiteral("你好:auto>jp"));
    EXPECT_EQ(f->teTranslation->toPlainText(), QStringLiteral("T(你好)"));
}

TEST_F(TranslationDialogTest, ScreenshotSourceChangeOnlyAsksForANewCapture) {
    auto dialog = screenshot();
    TranslationForm* f = dialog->form();
    ASSERT_GT(f->cbTranslationLangFrom->count(), 1); // every OCR language
    QSignalSpy recapture(dialog.get(), &TranslationDialog::reSnapShotTranslation);
    // Picks whichever of items 0 and 1 is not current, so the index really changes.
    const int other = f->cbTranslationLangFrom->currentIndex() == 0 ? 1 : 0;
    f->cbTranslationLangFrom->setCurrentIndex(other);
    // In screenshot mode a source change asks for a new capture once and translates nothing.
    EXPECT_EQ(recapture.count(), 1);
    EXPECT_TRUE(translator.asked.isEmpty());
    EXPECT_EQ(device.setting.snapshot_ocrLanguage,
              f->cbTranslationLangFrom->itemData(other).toString());
}

TEST_F(TranslationDialogTest, RefreshWithoutALanguageChangeOnlyReselects) {
    auto dialog = wordPick();
    TranslationForm* f = dialog->form();
    const int items = f->cbTranslationLangTo->count();
    QSignalSpy changes(f->cbTranslationLangTo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    device.setting.getword_tranToLanguage = QStringLiteral("jp");
    // "ZH_cn" differs from zh_CN only in case and counts as no change. The stored target "jp" is
    // selected with no currentIndexChanged emission, so nothing is translated.
    Configurations::get()->appConfig.language = QStringLiteral("ZH_cn");
    dialog->refreshI18n();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(f->cbTranslationLangTo->count(), items);
    EXPECT_EQ(f->cbTranslationLangTo->currentData().toString(), QStringLiteral("jp"));
    EXPECT_TRUE(translator.asked.isEmpty());

    // A real change re-texts; the font-size menu keeps its three entries.
    Configurations::get()->appConfig.language = QStringLiteral("en_US");
    dialog->refreshI18n();
    // Re-texting rebuilds the font-size menu without adding duplicate entries.
    EXPECT_EQ(f->btnTextSize->actions().size(), 3);
    EXPECT_EQ(f->cbTranslationLangTo->currentData().toString(), QStringLiteral("jp"));
    EXPECT_TRUE(translator.asked.isEmpty());
}

TEST_F(TranslationDialogTest, CopyPutsTheAreaOnTheClipboardAndConfirms) {
    auto dialog = wordPick();
    dialog->setText(QStringLiteral("source text"));
    dialog->appendTranslation(QStringLiteral("translated"));
    QTest::mouseClick(dialog->form()->btnCopySource, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("source text"));
    EXPECT_EQ(lastToast(), QStringLiteral("复制成功"));
    QTest::mouseClick(dialog->form()->btnCopy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("translated"));
}

TEST_F(TranslationDialogTest, PlayTogglesHideStopsBothAndDialogsUseTheirOwnKeys) {
    RecordingPlayer player;
    auto dialog = wordPick();
    auto other = screenshot();
    TranslationForm* f = dialog->form();
    // Nothing to read yet.
    QTest::mouseClick(f->btnPlay, Qt::LeftButton);
    EXPECT_EQ(lastToast(), QStringLiteral("没有播报的文本"));
    // With no text, the press only shows a toast and the button stays idle.
    EXPECT_FALSE(f->btnPlay->voiceWork());

    dialog->setText(QStringLiteral("hello"));
    // Explicit languages set the result languages that playback is given.
    dialog->translate(QStringLiteral("en"), QStringLiteral("jp")); // result languages en → jp
    QTest::mouseClick(f->btnPlay, Qt::LeftButton);
    EXPECT_TRUE(f->btnPlay->voiceWork());
    ASSERT_TRUE(testsupport::waitUntil([&] { return player.startedCount() == 1; }));
    // Keys are per dialog and per button. Each starts with the class and button name, and the keys
    // differ between the two dialogs and between btnPlay and btnPlaySource.
    const QString key = dialog->playbackKey(f->btnPlay);
    EXPECT_TRUE(key.startsWith(QStringLiteral("TranslationDialogbtnPlay"))) << key.toStdString();
    EXPECT_NE(key, other->playbackKey(other->form()->btnPlay));
    EXPECT_NE(key, dialog->playbackKey(f->btnPlaySource));

    // A second press stops it.
    QTest::mouseClick(f->btnPlay, Qt::LeftButton);
    EXPECT_FALSE(f->btnPlay->voiceWork());
    EXPECT_EQ(player.stoppedKeys(), QStringList{key});

    // Hiding stops both buttons.
    dialog->show();
    QTest::mouseClick(f->btnPlay, Qt::LeftButton);
    QTest::mouseClick(f->btnPlaySource, Qt::LeftButton);
    // The two presses start playbacks 2 and 3.
    ASSERT_TRUE(testsupport::waitUntil([&] { return player.startedCount() == 3; }));
    dialog->hide();
    EXPECT_FALSE(f->btnPlay->voiceWork());
    EXPECT_FALSE(f->btnPlaySource->voiceWork());
    // key appears twice, once from the second press above and once from hiding, followed by the
    // source button's key.
    EXPECT_EQ(player.stoppedKeys(), (QStringList{key, key, dialog->playbackKey(f->btnPlaySource)}));
}

TEST_F(TranslationDialogTest, PlaybackEndingAfterTheDialogIsGoneTouchesNothing) {
    RecordingPlayer player;
    auto dialog = wordPick();
    dialog->setText(QStringLiteral("hello"));
    dialog->translate(QStringLiteral("en"), QStringLiteral("jp"));
    QTest::mouseClick(dialog->form()->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return player.startedCount() == 1; }));
    // The playback is still blocked in play; releasing it after destruction makes done run with
    // the dialog gone.
    dialog.reset();
    player.finish.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return player.ended.load() == 1; }));
    // The completion's queued step finds the button gone.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // And a playback that ends normally resets its button.
    auto kept = wordPick();
    kept->setText(QStringLiteral("hello"));
    kept->translate(QStringLiteral("en"), QStringLiteral("jp"));
    QTest::mouseClick(kept->form()->btnPlaySource, Qt::LeftButton);
    EXPECT_TRUE(kept->form()->btnPlaySource->voiceWork());
    // One permit ends the kept playback, and its completion resets voiceWork.
    player.finish.release();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !kept->form()->btnPlaySource->voiceWork(); }));
}

TEST_F(TranslationDialogTest, FontSizeReachesTheSettingsFileAndKeepsTheTexts) {
    // A record the settings store knows and writes on every change.
    auto* seed = new MouseSetting;
    seed->key = QStringLiteral("translation-dialog-test");
    ASSERT_TRUE(DeviceConfigHelper::instance()->saveSetting(seed));
    delete seed;
    // loadAll rereads the saved records, then initDeviceSetting returns the record for this key.
    DeviceConfigHelper::instance()->loadAll();
    BaseSetting* stored = DeviceConfigHelper::instance()->initDeviceSetting(
        QStringLiteral("translation-dialog-test"), nullptr);
    ASSERT_NE(stored, nullptr);
    device.context.setting = stored;

    auto dialog = wordPick();
    TranslationForm* f = dialog->form();
    dialog->setText(QStringLiteral("source"));
    dialog->appendTranslation(QStringLiteral("target"));
    // The third menu action, whose data is 14 points.
    QAction* large = f->btnTextSize->actions().value(2);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->data().toInt(), 14);
    large->trigger();
    // Triggering the action writes 14 to the record, and the store writes it to the record's JSON
    // file.
    EXPECT_EQ(stored->translation_fontSize, 14);
    QFile file(DeviceConfigHelper::settingPath(stored->key));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QJsonDocument::fromJson(file.readAll()).object().value("translation_fontSize").toInt(), 14);
    for (QTextEdit* area : {f->teText, f->teTranslation}) {
        EXPECT_EQ(area->fontPointSize(), 14);
        EXPECT_EQ(area->currentFont().pointSize(), 14);
    }
    EXPECT_EQ(f->teText->toPlainText(), QStringLiteral("source"));
    EXPECT_EQ(f->teTranslation->toPlainText(), QStringLiteral("target"));

    // Re-applied from the record when the context changes.
    stored->translation_fontSize = 9;
    // onContextChanged re-applies the font size from the record, here 9.
    dialog->onContextChanged();
    EXPECT_EQ(f->teText->fontPointSize(), 9);
    // Points the context back at the fixture's own setting before the dialog and fixture are
    // destroyed.
    device.context.setting = &device.setting;
}

TEST_F(TranslationDialogTest, WithoutAContextNothingIsTranslated) {
    // A null context: translate logs one error and asks the translator nothing, and the Translate
    // button does the same.
    TranslationDialog dialog(0, nullptr, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    dialog.setText(QStringLiteral("text"));
    dialog.translate(QString(), QString());
    EXPECT_TRUE(translator.asked.isEmpty());
    EXPECT_EQ(LogCapture::instance().matching("Not context is set!!", QsLogging::ErrorLevel).size(),
              1);
    QTest::mouseClick(dialog.form()->btnTranslate, Qt::LeftButton);
    EXPECT_TRUE(translator.asked.isEmpty());
}

TEST_F(TranslationDialogTest, OpeningTheIconNearAnEdgePullsThePanelInside) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QCursor::setPos(area.center());
    auto dialog = wordPick();
    dialog->setText(QStringLiteral("word"));
    dialog->setIconHidden(false);
    dialog->show();
    // 20 px from the right and 10 px from the bottom, so the opened panel would cross both edges.
    dialog->move(area.right() - 20, area.bottom() - 10);
    emit dialog->form()->lbToTranslate->clicked(nullptr);
    EXPECT_FALSE(dialog->form()->fmDialog->isHidden());
    EXPECT_TRUE(dialog->form()->fmIcon->isHidden());
    // The panel is pulled in so its right and bottom sit at the area's right() and bottom() minus
    // its size.
    EXPECT_EQ(dialog->pos(),
              QPoint(area.right() - dialog->width(), area.bottom() - dialog->height()));
    // Opening the panel also translates the word from auto to the stored target en.
    EXPECT_EQ(translator.asked, QStringList{"word:auto>en"});

    // Inside the area already: no move.
    dialog->move(area.topLeft() + QPoint(5, 5));
    emit dialog->form()->lbToTranslate->clicked(nullptr);
    EXPECT_EQ(dialog->pos(), area.topLeft() + QPoint(5, 5));
}

TEST_F(TranslationDialogTest, ShowingRescalesOnlyForANewScreenClass) {
    // Screen rectangle and scale read by the scaler. The first show records the key
    // "2736x1824x125" for the dialog.
    screenAvailableRect = QRect(0, 0, 2736, 1824);
    screenScalePercent = 100;
    auto dialog = wordPick();
    dialog->show();
    EXPECT_EQ(ScreenScaler::instance()->m_appliedSizeKeys.value(dialog.get()),
              QStringLiteral("2736x1824x125"));
    EXPECT_EQ(dialog->size(), QSize(992, 744)); // 620 × 465 times 1.6
    dialog->hide();
    // A manual resize survives the next show while the screen key is unchanged.
    dialog->resize(700, 500);
    dialog->show();
    EXPECT_EQ(dialog->size(), QSize(700, 500));
    dialog->hide();
    // A different screen rectangle gives a new key, so the next show resets the size to 620 × 465.
    screenAvailableRect = QRect(0, 0, 1920, 1080);
    dialog->show();
    EXPECT_EQ(dialog->size(), QSize(620, 465));
    dialog->hide();
}

} // namespace
