/*
 * Checks how WebMainWindow sizes itself to a screen: the size-factor table and its lookup through
 * the screenAvailableRect and screenScalePercent globals, the tab strip height, the screen change
 * count, maximising by hand and shrinking on a screen change. A browser environment registered for
 * the whole run backs the window. The fixture shows a window, sets RunEnv::screen to the primary
 * screen, and restores both screen globals afterwards.
 */
#include "RunEnv.h"
#include "config/Configurations.h"
#include "form/CurrentScreen.h"
#include "form/WebMainWindow.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/WebViewFixture.h"
#include "qui/ExTabBar.h"
#include "support/TestSupport.h"
#include "util/screen_scaler.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Registered at static initialisation through gtest, so the environment is set up before any test
// in this program runs.
const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

/// A shown main window on the display's screen, as the base window knows it after its first
/// move; the screen values are restored afterwards.
class ScreenSizingWindow : public ::testing::Test {
protected:
    // Debug UI is cleared before the window is built, since the right panel reads that setting at
    // construction. The wait ensures the native window exists before the screen is read.
    void SetUp() override {
        webtest::setUpBrowser();
        Configurations::get()->appConfig.enableDebugUI.clear();
        savedRect = screenAvailableRect;
        savedPercent = screenScalePercent;
        window = std::make_unique<WebMainWindow>();
        window->show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->windowHandle() != nullptr; }));
        screen = QGuiApplication::primaryScreen();
        RunEnv::screen = screen;
    }
    // The window is destroyed first, while RunEnv::screen still holds the screen it was sized for.
    void TearDown() override {
        window.reset();
        RunEnv::screen = nullptr;
        screenAvailableRect = savedRect;
        screenScalePercent = savedPercent;
    }
    QRect savedRect;
    int savedPercent = 100;
    QScreen* screen = nullptr;
    std::unique_ptr<WebMainWindow> window;
};

// The table holds 35 entries over all its rows. An unlisted percent, or 1920 × 1040 at 100, gives
// -1. Percents outside a row's range are clamped to its nearest listed one: 100 to 125, and 400 to
// 350.
TEST_F(ScreenSizingWindow, TheTableHoldsItsRowsAndTheLookupClampsAsTheScreenSays) {
    int rows = 0;
    for (const auto& row : window->sizing().sizeFactors())
        rows += row.size();
    EXPECT_EQ(rows, 35);
    EXPECT_EQ(window->sizing().sizeFactors().value("3840x2160").value(100).first, 5.0);
    EXPECT_EQ(window->sizing().sizeFactors().value("3840x2160").value(125).first, 2.2);

    const struct {
        int width, height, percent;
        double font;
    } lookups[] = {
        {1920, 1040, 110, -1}, // no 110 % row
        {1920, 1040, 100, -1}, {2560, 1400, 175, 14},
        {2560, 1600, 100, 16}, {2736, 1824, 100, 17}, // clamped up to 125
        {3840, 2160, 400, 19},                        // clamped down to 350
    };
    for (const auto& l : lookups) {
        screenAvailableRect = QRect(0, 0, l.width, l.height);
        screenScalePercent = l.percent;
        EXPECT_EQ(ScreenScaler::instance()
                      ->findUISizeFactorValue(window->sizing().sizeFactors())
                      .second.second,
                  l.font)
            << l.width << "x" << l.height << " at " << l.percent;
    }
}

// The UI factor is 2 only when the available width exceeds 3000, and the strip height comes from
// barHeightFor with a base of 60. A null screen is ignored, while each real screen change adds one
// to the count.
TEST_F(ScreenSizingWindow, TheStripHeightAndFactorsFitTheScreen) {
    window->InitSceenUiSize(screen);
    EXPECT_EQ(window->sizing().scaleFactor(), screen->devicePixelRatio());
    const double ui = screen->availableSize().width() > 3000 ? 2.0 : 1.0;
    EXPECT_EQ(window->sizing().uiScaleFactor(), ui);
    auto* strip = window->findChild<ExTabBar*>("barWidget");
    EXPECT_EQ(strip->height(), WindowSizing::barHeightFor(60, ui, screen->devicePixelRatio()));

    const int count = WindowSizing::screenChangeCount();
    window->changeSceen(nullptr);
    EXPECT_EQ(WindowSizing::screenChangeCount(), count);
    window->changeSceen(screen);
    EXPECT_EQ(WindowSizing::screenChangeCount(), count + 1);
}

// Minimum size is cleared so the normal geometry is not enlarged by it. With RunEnv::screen null
// the click does nothing. With a screen it fills the available geometry without the native
// maximised state, switches the button glyph, and a second click restores the exact normal frame.
TEST_F(ScreenSizingWindow, MaximiseFillsTheScreenAndRestoreReturnsExactly) {
    const QRect normal(40, 30, 900, 640);
    window->setMinimumSize(0, 0);
    window->setGeometry(normal);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->geometry() == normal; }));
    QPushButton* max = window->rightPanel()->btnMax();

    RunEnv::screen = nullptr; // before the first move: nothing at all
    window->btnMenu_Max_clicked(true);
    EXPECT_FALSE(window->isMaximisedByHand());
    EXPECT_EQ(window->geometry(), normal);
    RunEnv::screen = screen;

    window->btnMenu_Max_clicked(true);
    EXPECT_TRUE(window->isMaximisedByHand());
    EXPECT_EQ(window->geometry(), screen->availableGeometry());
    EXPECT_EQ(max->text(), QString(QChar(0xE600)));
    EXPECT_FALSE(window->isMaximized());

    window->btnMenu_Max_clicked(true);
    EXPECT_FALSE(window->isMaximisedByHand());
    EXPECT_EQ(window->geometry(), normal);
    EXPECT_EQ(max->text(), QString(QChar(0xE64C)));
    EXPECT_FALSE(window->isMaximized());
}

// A window as large as the available area shrinks to 80 percent of each side, truncated to int.
// One already at 70 percent keeps its size.
TEST_F(ScreenSizingWindow, AScreenChangeOnlyShrinksToFourFifths) {
    const QRect available = screen->availableGeometry();
    window->setMinimumSize(0, 0);
    window->resize(available.width(), available.height());
    window->changeSceen(screen);
    EXPECT_EQ(window->width(), int(0.8 * available.width()));
    EXPECT_EQ(window->height(), int(0.8 * available.height()));

    const QSize small(int(0.7 * available.width()), int(0.7 * available.height()));
    window->resize(small);
    ASSERT_EQ(window->size(), small);
    window->changeSceen(screen);
    EXPECT_EQ(window->size(), small);
}

} // namespace
