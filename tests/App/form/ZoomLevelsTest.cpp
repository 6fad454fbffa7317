/*
 * Checks ZoomLevels against the shared AppConfig. It covers the recommended level for a screen
 * size and scale percentage, and the level for a device pixel ratio. It also covers saving per-tab
 * levels as a comma-separated string and reading one tab's level back. The fixture saves the two
 * config fields it changes and restores them afterwards, because the config object is shared by
 * every test.
 */
#include "form/ZoomLevels.h"

#include "config/Configurations.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ZoomLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = config.zoomLevel;
        savedDefault = config.defaultZoomFactor;
    }
    void TearDown() override {
        config.setZoomLevel(saved);
        config.defaultZoomFactor = savedDefault;
    }
    // Declared before `zoom`, so the config reference is bound before ZoomLevels is constructed
    // from it.
    AppConfig& config = Configurations::get()->appConfig;
    ZoomLevels zoom{config};
    QString saved;
    QString savedDefault;
};

TEST_F(ZoomLevelsTest, TheRecommendedLevelFollowsTheScreenClassTable) {
    struct Case {
        int width;
        int height;
        int percent;
        double expected;
    };
    // The lookup needs the exact resolution: 3841 × 2160 at 225 % gives -0.5 instead of the 1.0 of
    // 3840 × 2160. The same screen gives 3.0 at 100 %.
    const std::vector<Case> cases = {
        {3840, 2160, 225, 1.0},  {3841, 2160, 225, -0.5}, {1920, 1080, 110, 1.0},
        {1920, 1080, 90, -0.1},  {2560, 1440, 250, -2.4}, {2560, 1600, 100, 0.5},
        {2736, 1824, 250, -2.6}, {3840, 2160, 100, 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ZoomLevels::findZoomValue(QRect(0, 0, c.width, c.height), c.percent),
                         c.expected)
            << c.width << "x" << c.height << " at " << c.percent;
    }
}

TEST_F(ZoomLevelsTest, APixelRatioAboveOneAndAHalfZoomsOutElseTheDefaultSetting) {
    const struct {
        double ratio;
        const char* defaultFactor;
        double level;
    } cases[] = {
        {1.0, "0.5", 0.5}, {1.5, "-1", -1.0}, {1.51, "0.5", -2.0}, {1.0, "x", 0.0}, {1.0, "", 0.0},
    };
    for (const auto& c : cases) {
        config.defaultZoomFactor = QString::fromLatin1(c.defaultFactor);
        EXPECT_DOUBLE_EQ(zoom.levelForPixelRatio(c.ratio), c.level)
            << c.ratio << " " << c.defaultFactor;
    }
}

TEST_F(ZoomLevelsTest, LevelsAreStoredInTabOrderAndNothingForNoPages) {
    config.setZoomLevel(QStringLiteral("0.0,0.0"));
    // An empty list leaves the stored string untouched.
    zoom.save({});
    EXPECT_EQ(config.zoomLevel, QStringLiteral("0.0,0.0"));
    // Levels are joined in tab order with six significant digits, so 0.1 + 0.2 is written "0.3",
    // -2.0 is written "-2" and 1/3 is written "0.333333". The same text also goes to the
    // BrowserSetting/ZoomLevel setting.
    zoom.save({0.1 + 0.2, -2.0, 1.0 / 3});
    EXPECT_EQ(config.zoomLevel, QStringLiteral("0.3,-2,0.333333"));
    EXPECT_EQ(config.value(QStringLiteral("BrowserSetting/ZoomLevel")).toString(),
              QStringLiteral("0.3,-2,0.333333"));
}

TEST_F(ZoomLevelsTest, AStoredLevelAppliesWithinTheStripAndBounds) {
    struct Case {
        const char* stored;
        int index;
        int tabs;
        std::optional<double> level;
    };
    // A level is returned only when the list has exactly `tabs` entries and the index lies inside
    // it. Entries are trimmed, and one that does not parse gives nothing. A zero entry also gives
    // nothing, as in "0.0,1.5" at index 0. Values are clamped to ±5, so 7 becomes 5 and -9 becomes
    // -5.
    const std::vector<Case> cases = {
        {"0.0,1.5", 1, 2, 1.5},
        {"0.0,1.5", 0, 2, std::nullopt},
        {"1,1,1", 1, 2, std::nullopt},
        {"1,1,1", 1, 3, 1.0},
        {"0,7", 1, 2, 5.0},
        {"0,-9", 1, 2, -5.0},
        {"0,abc", 1, 2, std::nullopt},
        {"", 0, 2, std::nullopt},
        {"2", 1, 2, std::nullopt},
        {"2", -1, 2, std::nullopt},
        {" 2 ,3", 0, 2, 2.0},
    };
    for (const Case& c : cases) {
        config.zoomLevel = QString::fromUtf8(c.stored);
        EXPECT_EQ(zoom.storedLevel(c.index, c.tabs), c.level)
            << '"' << c.stored << "\" " << c.index << " of " << c.tabs;
    }
}

} // namespace
