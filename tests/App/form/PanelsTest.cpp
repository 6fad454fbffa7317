/*
 * Checks the title-bar panels. WebWinTopRightPanel scales its icon glyphs and button boxes, fixes
 * its debug button's environment name at construction, and hides its developer buttons by a
 * setting. Panels reset the resize cursor under the mouse. WebWinTopLeftPanel fires debugMode on a
 * logo click gesture and fits a brand image by device model. WebWinTitlePanel scales its two
 * buttons. The settings are one shared AppConfig, so the tests that write them reset the values at
 * the end.
 */
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/panel/WebWinTitlePanel.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/control/ClickableLabel.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The shared application settings: what a test writes here stays for later tests unless that test
// resets it.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

// Sizes depend on the scale and percent together: 1.25 at 150 and 1.5 at 125 both multiply to
// 1.875 and give the same 33 and 60. For the box, 32 × 1.875 = 60, and 32 × 1.015625 = 32.5 rounds
// to 33.
TEST(Panels, ButtonIconsScaleGlyphAndBox) {
    struct Case {
        double scale;
        double percent;
        int glyph;
        int box;
    };
    const Case cases[] = {
        {1.0, 100, 18, 32},
        {1.25, 150, 33, 60},
        {1.0, 101.5625, 18, 33}, // 32.5: a half goes away from zero
        {1.5, 125, 33, 60},
    };
    // Before setButtonIcons the buttons keep the 32 × 32 box that scale 1 at 100 percent also
    // gives.
    WebWinTopRightPanel panel;
    EXPECT_EQ(panel.btnMin()->size(), QSize(32, 32));
    for (const Case& c : cases) {
        EXPECT_EQ(WebWinTopRightPanel::glyphSize(c.scale, c.percent), c.glyph) << c.scale;
        EXPECT_EQ(WebWinTopRightPanel::boxSize(c.scale, c.percent), c.box) << c.scale;
    }
    // Minimum and maximum both become the box size, which fixes every button at 60 × 60. The glyph
    // size becomes the font's pixel size.
    panel.setButtonIcons(1.25, 150);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             panel.btnMin(), panel.btnMax(), panel.btnExit(), panel.btnRefresh(), panel.tbnMenu(),
             panel.btnSupport()}) {
        EXPECT_EQ(button->minimumSize(), QSize(60, 60)) << button->objectName().toStdString();
        EXPECT_EQ(button->maximumSize(), QSize(60, 60));
        EXPECT_EQ(button->font().pixelSize(), 33);
    }
    // Each button shows one code point of an icon font; the tests compare that code point only.
    EXPECT_EQ(panel.btnMin()->text(), QString(QChar(0xE624)));
    EXPECT_EQ(panel.btnExit()->text(), QString(QChar(0xEB83)));
    EXPECT_EQ(panel.tbnMenu()->text(), QString(QChar(0xE930)));
    EXPECT_EQ(panel.btnExit()->toolTip(), "关闭");
}

// The text names development only when the app server's host equals the development host setting,
// ignoring case. An empty setting, or a different host, names production. Changing appServer after
// construction leaves the text as it was.
TEST(Panels, DebugButtonNamesTheServerEnvironmentFixedAtConstruction) {
    struct Case {
        const char* host;
        const char* server;
        const char* text;
    };
    const Case cases[] = {
        {"", "https://api.example.test", "Debug(生产)"},
        {"dev.example.test", "https://api.example.test", "Debug(生产)"},
        {"dev.example.test", "HTTPS://DEV.EXAMPLE.TEST", "Debug(开发)"},
    };
    for (const Case& c : cases) {
        settings().setValue(ServiceSettings::DevelopmentApiHostKey, QString(c.host));
        settings().appServer = c.server;
        WebWinTopRightPanel panel;
        EXPECT_EQ(panel.tbnDebug()->text(), QString::fromUtf8(c.text)) << c.server;
        settings().appServer = "https://api.example.test";
        EXPECT_EQ(panel.tbnDebug()->text(), QString::fromUtf8(c.text));
    }
    // The development host key is written to the shared settings, so it is emptied here for later
    // tests.
    settings().setValue(ServiceSettings::DevelopmentApiHostKey, QString());
}

// An empty enableDebugUI hides the debug and reboot buttons, and "1" shows them. The support
// button is hidden with either value.
TEST(Panels, DeveloperButtonsHideWithoutTheDebugUiSetting) {
    for (const QString& value : {QString(), QString("1")}) {
        settings().enableDebugUI = value;
        WebWinTopRightPanel panel;
        EXPECT_EQ(panel.tbnDebug()->isHidden(), value.isEmpty());
        EXPECT_EQ(panel.tbnReboot()->isHidden(), value.isEmpty());
        EXPECT_TRUE(panel.btnSupport()->isHidden());
    }
    settings().enableDebugUI.clear();
}

// A mouse move over either panel puts back the arrow, so a diagonal resize cursor set earlier does
// not stay over the panel.
TEST(Panels, MouseOverAPanelResetsTheResizeCursor) {
    WebWinTopRightPanel right;
    WebWinTopLeftPanel left;
    for (QWidget* panel : std::initializer_list<QWidget*>{&right, &left}) {
        panel->setCursor(Qt::SizeFDiagCursor);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    }
}

// Emits the logo's clicked signal directly with a press event carrying the button, so the gesture
// handler sees exactly that button. A failed ASSERT here leaves only this helper, not the calling
// test.
void click(WebWinTopLeftPanel& panel, Qt::MouseButton button, int times) {
    auto* logo = qobject_cast<ClickableLabel*>(panel.logoLabel());
    ASSERT_NE(logo, nullptr);
    for (int i = 0; i < times; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), button, button,
                          Qt::NoModifier);
        emit logo->clicked(&press);
    }
}

// The gesture counters are shared by all instances, so each round starts from resetGesture. Each
// round leaves one button a click short and adds ten side-button clicks. Nothing fires until that
// one missing click, and then debugMode fires once with argument 1.
TEST(Panels, LogoGestureFiresOnceWhenAllThreeCountsAreReached) {
    WebWinTopLeftPanel::resetGesture();
    WebWinTopLeftPanel panel;
    QSignalSpy debug(&panel, &WebWinTopLeftPanel::debugMode);
    const struct {
        Qt::MouseButton button;
        int needed;
    } buttons[] = {{Qt::LeftButton, WebWinTopLeftPanel::LeftClicks},
                   {Qt::RightButton, WebWinTopLeftPanel::RightClicks},
                   {Qt::MiddleButton, WebWinTopLeftPanel::MiddleClicks}};
    // One short on each button in turn: nothing; a side button counts nowhere.
    for (int shortOne = 0; shortOne < 3; ++shortOne) {
        WebWinTopLeftPanel::resetGesture();
        for (int b = 0; b < 3; ++b)
            click(panel, buttons[b].button, buttons[b].needed - (b == shortOne ? 1 : 0));
        click(panel, Qt::BackButton, 10);
        EXPECT_EQ(debug.count(), 0) << shortOne;
        click(panel, buttons[shortOne].button, 1);
        ASSERT_EQ(debug.count(), 1) << shortOne;
        EXPECT_EQ(debug.takeFirst().at(0).toInt(), 1);
    }
    // After the switch every counter starts from 0 again.
    click(panel, Qt::LeftButton, WebWinTopLeftPanel::LeftClicks);
    click(panel, Qt::RightButton, WebWinTopLeftPanel::RightClicks);
    click(panel, Qt::MiddleButton, WebWinTopLeftPanel::MiddleClicks - 1);
    EXPECT_EQ(debug.count(), 0);
}

// The context is registered under the device lock, giving setBrand a model-64 device to find. For
// that model the 42 × 84 image is scaled to the label's height of 42, which keeps the 1:2 aspect
// and gives width 21. The brand label takes the fourth colour as its text colour.
TEST(Panels, BrandOfModel64KeepsTheImageAspectAtTheLabelHeight) {
    QTemporaryDir dir;
    const QString path = dir.filePath("brand.png");
    WebWinTopLeftPanel panel;
    const int h = panel.logoLabel()->height();
    ASSERT_EQ(h, 42);
    QImage image(42, 84, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));

    auto* context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->model = 64;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert("brand", context);
    }
    panel.setBrand(path, "Brand", "#123456", "#654321");
    EXPECT_EQ(panel.logoLabel()->size(), QSize(21, 42));
    EXPECT_EQ(panel.logoLabel()->pixmap(Qt::ReturnByValue).size(), QSize(21, 42));
    EXPECT_EQ(panel.brandLabel()->text(), "Brand");
    EXPECT_FALSE(panel.brandLabel()->isHidden());
    EXPECT_EQ(panel.brandLabel()->styleSheet(), "color:#654321");

    // An image that does not load leaves everything as it was.
    panel.setBrand(dir.filePath("missing.png"), "", "#000000", "#000000");
    EXPECT_EQ(panel.brandLabel()->text(), "Brand");
    EXPECT_EQ(panel.brandLabel()->styleSheet(), "color:#654321");

    // Another model: the image goes in unscaled, an empty title hides the text.
    context->device->model = 12;
    panel.setBrand(path, "", "#000000", "#111111");
    EXPECT_TRUE(panel.brandLabel()->isHidden());
    EXPECT_EQ(panel.brandLabel()->styleSheet(), "color:#111111");
    EXPECT_EQ(panel.logoLabel()->pixmap(Qt::ReturnByValue).size(), QSize(42, 84));

    // Hands the registered context to RunEnv::retireContext, which the test uses for its cleanup.
    RunEnv::retireContext(context);
}

// The title panel carries a canMove property set to false. setIconScale(1.25) turns the 32 box
// into 40 and sets the glyph to 22 pixels, and resetIcons returns the box to 32.
TEST(Panels, TitlePanelScalesItsTwoButtons) {
    WebWinTitlePanel panel;
    EXPECT_EQ(panel.btnMenu()->size(), QSize(32, 32));
    EXPECT_EQ(panel.property("canMove").toBool(), false);
    EXPECT_TRUE(panel.property("canMove").isValid());
    panel.setIconScale(1.25);
    EXPECT_EQ(panel.btnRefresh()->minimumSize(), QSize(40, 40));
    EXPECT_EQ(panel.btnMenu()->font().pixelSize(), 22);
    panel.resetIcons();
    EXPECT_EQ(panel.btnMenu()->minimumSize(), QSize(32, 32));
    panel.setTitle("Title");
    EXPECT_EQ(panel.findChild<QLabel*>("lblTitle")->text(), "Title");
}

} // namespace
