// Word-pick translation on the stand-in word-capture library, under a private X server with one
// 1920 x 1080 screen: the library's callback, the capture thread, the icon's place and fade.
#include "TranslationStandIns.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/ContextRegistry.h"
#include "device/ProductInfo.h"
#include "form/dialog/TranslationDialog.h"
#include "form/dialog/TranslationForm.h"
#include "logic/businessLogic/GetWordThread.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/TranslationDialogEffect.h"
#include "logic/businessLogic/getword/GetWordApi.h"
#include "logic/businessLogic/getword/GetWordLoader.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"
#include "qui/control/ClickableLabel.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLibrary>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

using testsupport::LogCapture;
using testsupport::waitUntil;
using namespace transtest;

namespace {

using HighlightFn = int (*)(int, int);
using SetTextFn = void (*)(const char16_t*);
using IntFn = int (*)();

/// The stand-in's own controls; the library stays mapped for the whole program, so what it
/// keeps lives on between loads.
struct StandIn {
    // Loads the same complete library the loader binds and resolves its four control functions; if
    // the load fails they all stay null.
    StandIn() : library(QStringLiteral(GETWORD_COMPLETE)) {
        if (!library.load())
            return;
        highlight = reinterpret_cast<HighlightFn>(library.resolve("StandInHighlight"));
        setText = reinterpret_cast<SetTextFn>(library.resolve("StandInSetText"));
        captureEnabled = reinterpret_cast<IntFn>(library.resolve("StandInCaptureEnabled"));
        delay = reinterpret_cast<IntFn>(library.resolve("StandInDelay"));
    }
    // All four controls must resolve; otherwise SetUp fails with the QLibrary error.
    bool ready() const { return highlight && setText && captureEnabled && delay; }

    QLibrary library;
    HighlightFn highlight = nullptr;
    SetTextFn setText = nullptr;
    IntFn captureEnabled = nullptr;
    IntFn delay = nullptr;
};

class GetwordTranslateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Both objects are made once for the suite and never deleted, so every case and the dialog
        // keep valid pointers.
        standIn = new StandIn;
        // One device for every case: the dialog, once made, keeps a pointer to it.
        device = new Device;
    }

    void SetUp() override {
        ASSERT_TRUE(standIn->ready()) << standIn->library.errorString().toStdString();
        // Each case resets the languages the dialog reads and points the loader at the complete
        // library. The fade step goes back to its default because some cases shorten it.
        bindCatalogue();
        Configurations::get()->appConfig.language = QStringLiteral("zh_CN");
        device->setting.getword_tranFromLanguage = QStringLiteral("auto");
        device->setting.getword_tranToLanguage = QStringLiteral("en");
        impl()->setLoader([] { return getWordLoadFrom(QStringLiteral(GETWORD_COMPLETE)); });
        impl()->effect()->setStepMs(TranslationDialogEffect::DefaultStepMs);
        LogCapture::instance().clear();
    }

    void TearDown() override {
        // Word pick is stopped and any fade is cancelled and waited for before the dialog is
        // hidden, so no fade carries over into the next case. The loader is emptied last.
        impl()->stop();
        impl()->cancelFade();
        impl()->effect()->wait();
        QCoreApplication::processEvents();
        if (TranslationDialog* dialog = impl()->dialog())
            dialog->hide();
        impl()->setLoader({});
    }

    // The implementation is one process-wide instance, so its state carries from case to case
    // unless SetUp and TearDown reset it.
    static GetwordTranslateImpl* impl() { return GetwordTranslateImpl::instance(); }
    static TranslationDialog* dialog() { return impl()->dialog(); }
    static QString source() {
        return dialog() ? dialog()->form()->teText->toPlainText() : QString();
    }

    /// The library reports a selection ending at (x, y) with the text; true once the icon
    /// shows it.
    bool pick(int x, int y, const QString& text) {
        // The library is told which text to report; the highlight at (x, y) then fires its
        // callback with it.
        standIn->setText(reinterpret_cast<const char16_t*>(text.utf16()));
        // The capture thread of an earlier pick may still be handing its text over.
        impl()->captureThread()->wait();
        // highlight returns 0 when it reported nothing, for instance while no callback is
        // registered.
        if (!standIn->highlight(x, y))
            return false;
        // A pick counts only once the visible dialog shows exactly this text.
        return waitUntil([&] { return dialog() && dialog()->isVisible() && source() == text; });
    }

    static StandIn* standIn;
    static Device* device;
    StandInTranslator translator;
};

StandIn* GetwordTranslateTest::standIn = nullptr;
Device* GetwordTranslateTest::device = nullptr;

TEST_F(GetwordTranslateTest, StartBindsTheLibraryAndStopReleasesIt) {
    // start binds the library, registers the highlight callback, sets a 100 ms delay and enables
    // capture, logging each success once.
    impl()->start(&device->context);
    EXPECT_EQ(impl()->context(), &device->context);
    EXPECT_NE(getWordApi.module, nullptr);
    EXPECT_EQ(standIn->delay(), 100);
    EXPECT_EQ(standIn->captureEnabled(), 1);
    EXPECT_EQ(LogCapture::instance().matching("SetHighlightReadyCallback success").size(), 1);
    EXPECT_EQ(LogCapture::instance().matching("EnableHighlightCapture success").size(), 1);

    // stop undoes all of it: the context is cleared, the library unloaded and capture disabled, so
    // a highlight reaches no callback.
    impl()->stop();
    EXPECT_EQ(impl()->context(), nullptr);
    EXPECT_EQ(getWordApi.module, nullptr);
    EXPECT_EQ(standIn->captureEnabled(), 0);
    EXPECT_EQ(standIn->highlight(10, 10), 0) << "the callback is still registered";
    EXPECT_EQ(LogCapture::instance().matching("GetwordTranslate::stop()").size(), 1);
    // Stopped already: nothing more to do.
    LogCapture::instance().clear();
    // A second stop returns before it logs anything.
    impl()->stop();
    EXPECT_TRUE(LogCapture::instance().matching("GetwordTranslate::stop()").isEmpty());
}

TEST_F(GetwordTranslateTest, AnIncompleteLibraryLeavesWordPickOffWithAnError) {
    // The loader now binds the partial library, so start fails.
    impl()->setLoader([] { return getWordLoadFrom(QStringLiteral(GETWORD_PARTIAL)); });
    impl()->start(&device->context);
    // The failure leaves no context and no module; it logs an error, reports it to statistics and
    // shows a toast.
    EXPECT_EQ(impl()->context(), nullptr);
    EXPECT_EQ(getWordApi.module, nullptr) << "the incomplete library stays loaded";
    LogCapture& log = LogCapture::instance();
    EXPECT_EQ(log.matching("Failed to load GetWord dll", QsLogging::ErrorLevel).size(), 1);
    EXPECT_EQ(log.matching("send eror event to statistic: \"Failed to load GetWord dll").size(), 1)
        << log.lines().join('\n').toStdString();
    ToastDlg* toast = Toast::instance()->dialog();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->messageLabel()->text(), QStringLiteral("启动划词翻译失败"));
}

TEST_F(GetwordTranslateTest, TheIconShowsBesideThePickAndInsideTheScreen) {
    // The expected icon positions below assume the private X server's single 1920 x 1080 screen.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    impl()->start(&device->context);
    const struct {
        int x, y;
        QPoint icon;
    } cases[] = {{100, 100, {110, 110}}, {1800, 1000, {1190, 690}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const QString text = QStringLiteral("选中 %1").arg(c.x);
        ASSERT_TRUE(pick(c.x, c.y, text));
        EXPECT_EQ(dialog()->pos(), c.icon);
        // A pick shows only the icon frame, not the dialog frame, in mode 0 with the word-pick
        // source language key.
        EXPECT_FALSE(dialog()->form()->fmIcon->isHidden());
        EXPECT_TRUE(dialog()->form()->fmDialog->isHidden());
        EXPECT_EQ(dialog()->mode(), 0);
        EXPECT_EQ(dialog()->sourceKey(), QStringLiteral("getword_tranFromLanguage"));
    }
    EXPECT_TRUE(translator.asked.isEmpty()) << "only a click translates";
}

TEST_F(GetwordTranslateTest, TheIconKeepsToTheScreenHoldingThePick) {
    // iconPosition is tested alone against given screen lists, so no pick or library is involved.
    const QRect main(0, 0, 1920, 1080);
    const struct {
        const char* name;
        QList<QRect> screens;
        QPoint pick;
        QPoint icon;
    } cases[] = {
        {"one screen", {main}, {100, 100}, {110, 110}},
        {"one screen, bottom right", {main}, {1800, 1000}, {1190, 690}},
        {"side by side", {main, QRect(1920, 0, 2560, 1440)}, {3000, 100}, {3010, 110}},
        {"side by side, right edge",
         {main, QRect(1920, 0, 2560, 1440)},
         {4400, 1400},
         {3790, 1090}},
        // The whole desktop's width and the tallest height would put these off-screen.
        {"stacked, bottom right", {main, QRect(0, 1080, 1920, 1080)}, {1800, 2100}, {1190, 1790}},
        {"taller on the left",
         {QRect(0, 0, 1920, 1440), QRect(1920, 0, 1920, 1080)},
         {3800, 1000},
         {3190, 690}},
        {"outside every screen: the desktop", {main}, {2000, 1200}, {1390, 890}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Right edge case: (4400, 1400) on the 2560 x 1440 screen starting at x 1920. The box at
        // +10 would pass 4480 and 1440, so the icon goes to 4400 − 610 = 3790 and 1400 − 310 =
        // 1090.
        const QPoint icon = GetwordTranslateImpl::iconPosition(c.pick, c.screens);
        EXPECT_EQ(icon, c.icon);
        for (const QRect& screen : c.screens) {
            if (screen.contains(c.pick)) {
                // The 610 x 310 box at the icon must lie inside whichever screen holds the pick.
                // The outside-every-screen case has no such screen and is checked by position
                // only.
                EXPECT_TRUE(screen.contains(QRect(icon, QSize(610, 310))));
            }
        }
    }
}

TEST_F(GetwordTranslateTest, APickDuringTheFadeRestartsItAtFullOpacity) {
    impl()->start(&device->context);
    // 5 ms steps fade the first pick fast enough to get below half opacity.
    impl()->effect()->setStepMs(5);
    ASSERT_TRUE(pick(200, 200, QStringLiteral("first")));
    ASSERT_TRUE(waitUntil([] { return dialog()->windowOpacity() < 0.5; }));
    // Steps of the old fade may still be queued when the next pick comes.
    impl()->effect()->setStepMs(TranslationDialogEffect::DefaultStepMs);
    // The second pick fades with default-length steps, so its fade cannot have dimmed much by the
    // checks below.
    ASSERT_TRUE(pick(300, 300, QStringLiteral("second")));
    // The new pick restarts the fade. Even after the old fade's queued steps run, the opacity
    // stays at 0.9 or above.
    EXPECT_TRUE(impl()->effect()->isFading());
    QCoreApplication::processEvents();
    EXPECT_GE(dialog()->windowOpacity(), 0.9);
    EXPECT_TRUE(dialog()->isVisible());
}

TEST_F(GetwordTranslateTest, AClickOnTheIconKeepsItOpaqueAndTranslates) {
    impl()->start(&device->context);
    // 20 ms steps leave time to click while the icon is partly faded.
    impl()->effect()->setStepMs(20);
    ASSERT_TRUE(pick(200, 200, QStringLiteral("词")));
    ASSERT_TRUE(waitUntil([] { return dialog()->windowOpacity() < 0.9; }));
    // Emitting the icon label's clicked signal acts as the click.
    emit dialog()->form()->lbToTranslate->clicked(nullptr);
    // The fade thread is waited for first, then its queued changes are run.
    ASSERT_TRUE(impl()->effect()->wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog()->windowOpacity(), 1.0);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_FALSE(dialog()->form()->fmDialog->isHidden());
    EXPECT_TRUE(dialog()->form()->fmIcon->isHidden());
    // The translator received the picked word with the languages set in SetUp, auto to en.
    EXPECT_EQ(translator.asked, QStringList{"词:auto>en"});
}

TEST_F(GetwordTranslateTest, TheFadeEndHidesTheIcon) {
    impl()->start(&device->context);
    // 2 ms steps let the whole fade finish quickly.
    impl()->effect()->setStepMs(2);
    QSignalSpy ended(impl()->effect(), &TranslationDialogEffect::stopSignal);
    ASSERT_TRUE(pick(200, 200, QStringLiteral("gone")));
    ASSERT_TRUE(waitUntil([] { return dialog()->isHidden(); }));
    // The queued hide can run before the signal has reached the spy on the fade thread.
    ASSERT_TRUE(impl()->effect()->wait(5000));
    // Exactly one stopSignal is sent for the finished fade, and the effect is no longer fading.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(impl()->effect()->isFading());
}

TEST_F(GetwordTranslateTest, TheEndOfAFadeThatAPickRestartedLeavesTheNewIcon) {
    impl()->start(&device->context);
    ASSERT_TRUE(pick(200, 200, QStringLiteral("kept")));
    ASSERT_TRUE(impl()->effect()->isFading());
    // The end of the earlier fade, queued before this pick was shown.
    impl()->stopSlot();
    // The stale end does not hide the icon that the new pick is showing.
    EXPECT_TRUE(dialog()->isVisible());
}

TEST_F(GetwordTranslateTest, PicksMidFadeNeverWaitOnTheGuiThread) {
    impl()->start(&device->context);
    // Both a fast and a slow step length get twenty results in a row, with no event processing
    // between them.
    for (int step : {1, 20}) {
        impl()->effect()->setStepMs(step);
        // Each result waits for the running fade to end while none of its opacity changes
        // has been carried out yet: a fade that waited for the GUI thread would hang here.
        for (int i = 0; i < 20; ++i) {
            // onResult is called directly, bypassing the library and the capture thread.
            impl()->onResult(400, 400, QStringLiteral("pick %1").arg(i), QString());
            EXPECT_TRUE(impl()->effect()->isFading());
        }
        EXPECT_EQ(source(), QStringLiteral("pick 19"));
        // Only the last text remains, and the opacity is still 1.0 because no fade step was
        // carried out.
        EXPECT_EQ(dialog()->windowOpacity(), 1.0);
    }
}

TEST_F(GetwordTranslateTest, AResultAfterStopIsDropped) {
    impl()->start(&device->context);
    ASSERT_TRUE(pick(200, 200, QStringLiteral("before")));
    // The dialog is hidden first, so the checks below show that the late result did not bring it
    // back.
    dialog()->hide();
    impl()->stop();
    impl()->onResult(500, 500, QStringLiteral("after"), QString());
    EXPECT_TRUE(dialog()->isHidden());
    EXPECT_EQ(source(), QStringLiteral("before"));
    // The late result is logged once, at debug level, as dropped.
    EXPECT_EQ(LogCapture::instance().matching("dropped", QsLogging::DebugLevel).size(), 1);
}

TEST_F(GetwordTranslateTest, ADeviceRetiredWhileWordPickRunsEndsItAtTheNextResult) {
    // A device of its own, retired as an unplugged one is: the run environment deletes it.
    BaseSetting setting;
    // The context is made on the heap because the run environment deletes it when retired; the
    // setting and product it points at live on this frame.
    setting.getword_tranFromLanguage = QStringLiteral("auto");
    setting.getword_tranToLanguage = QStringLiteral("en");
    ProductInfo product;
    auto* context = new DeviceContext;
    context->setting = &setting;
    context->productInfo = &product;
    impl()->start(context);
    ASSERT_TRUE(pick(200, 200, QStringLiteral("while here")));
    ASSERT_EQ(dialog()->context(), context);
    // The number of living contexts is taken before the retirement.
    const int living = ContextRegistry::livingCount();
    ASSERT_TRUE(RunEnv::retireContext(context));
    EXPECT_EQ(ContextRegistry::livingCount(), living) << "word pick holds the context";

    // The next result notices the retired context. It logs that, stops word pick, detaches and
    // hides the dialog, and leaves the earlier text in place.
    impl()->onResult(300, 300, QStringLiteral("after removal"), QString());
    EXPECT_EQ(LogCapture::instance().matching("the device is gone", QsLogging::DebugLevel).size(),
              1);
    EXPECT_EQ(impl()->context(), nullptr) << "word pick stopped";
    EXPECT_EQ(dialog()->context(), nullptr);
    EXPECT_TRUE(dialog()->isHidden());
    EXPECT_EQ(source(), QStringLiteral("while here"));
    // Deferred deletes run now, so once word pick has let the context go it is freed and the count
    // drops by one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] { return ContextRegistry::livingCount() == living - 1; }));
}

// Word pick moved to a second device, then the first unplugged: the dialog that showed the
// first device's pick no longer reads its settings.
TEST_F(GetwordTranslateTest, TheDialogFollowsWordPickToASecondDeviceAndDropsAnUnpluggedFirst) {
    // Each device owns its setting and product and has a heap context pointing at them, since
    // retiring a context deletes it.
    struct Owned {
        BaseSetting setting;
        ProductInfo product;
        DeviceContext* context = new DeviceContext;
        Owned() {
            setting.getword_tranFromLanguage = QStringLiteral("auto");
            setting.getword_tranToLanguage = QStringLiteral("en");
            context->setting = &setting;
            context->productInfo = &product;
        }
    };
    Owned a;
    Owned b;
    impl()->start(a.context);
    ASSERT_TRUE(pick(200, 200, QStringLiteral("on the first")));
    ASSERT_EQ(dialog()->context(), a.context);
    const int living = ContextRegistry::livingCount();

    // Starting with a second context moves word pick to it.
    impl()->start(b.context);
    EXPECT_EQ(impl()->context(), b.context);
    // Unplugged as the main window's removal does it.
    ASSERT_TRUE(RunEnv::retireContext(a.context));
    // stopFor names the retired first context; word pick runs for the second one, so it keeps
    // running.
    impl()->stopFor(a.context);
    // Pending deletes run, so the first context is freed before the dialog is used again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return ContextRegistry::livingCount() == living - 1; }))
        << "the first device's context is freed";
    EXPECT_NE(dialog()->context(), a.context);
    // The dialog is either hidden or shows the second device.
    EXPECT_TRUE(dialog()->isHidden() || dialog()->context() == b.context);
    // What the shown dialog reads of its device (a read of freed memory under the sanitizer).
    dialog()->refreshI18n();
    EXPECT_EQ(impl()->context(), b.context) << "word pick still runs for the second device";

    // A pick on the second device gives the dialog that context. stop then clears it, and the
    // second context is retired and freed before b's setting and product go out of scope.
    ASSERT_TRUE(pick(300, 300, QStringLiteral("on the second")));
    EXPECT_EQ(dialog()->context(), b.context);
    impl()->stop();
    EXPECT_EQ(dialog()->context(), nullptr);
    ASSERT_TRUE(RunEnv::retireContext(b.context));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
