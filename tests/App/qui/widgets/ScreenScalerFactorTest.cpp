// Runs under Xvfb with one screen of the size the test is registered with.
#include "RunEnv.h"
#include "util/screen_scaler.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

TEST(ScreenScalerFactor, SmallerOfTheTwoRatiosOfTheFullScreen) {
    RunEnv::screen = QGuiApplication::primaryScreen();
    ASSERT_NE(RunEnv::screen, nullptr);
    ScreenScaler* s = ScreenScaler::instance();
    s->setBaseSize(1920, 1080);
    s->updateScaleFactor();
    const double expected = qEnvironmentVariable("PELORIN_EXPECT_FACTOR").toDouble();
    EXPECT_NEAR(s->getScaleFactor(), expected, 1e-6) << RunEnv::screen->size().width();
    RunEnv::screen = nullptr;
}
