// The tab icons of a device: when they are painted, and which battery picture each level gets.

#include "LogicTestSupport.h"
#include "device/DeviceIdentification.h"
#include "qui/ZTabBar.h"
#include "support/DeviceDoubles.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionTab>

#include <memory>

using namespace devicetest;

namespace {

using testsupport::LogicRecorder;

// Each test gets a fresh context whose logic is a recorder. The single "Pen" tab and both scale
// factors of 1.0 keep the painted size fixed to the 200×40 option rect.
class StatusIcon : public ::testing::Test {
protected:
    void SetUp() override {
        context.reset(newContext());
        logic = new LogicRecorder(context.get());
        context->logic = logic;
        bar.addTab(QStringLiteral("Pen"));
        bar.setUiScaleFactor(1.0);
        bar.setScaleFactor(1.0);
        option.rect = QRect(0, 0, 200, 40);
    }

    /// The tab painted into a transparent image; whether statusIcon answered true.
    bool paint(QImage& image, QStyle::ControlElement element, const QStyleOption& opt,
               const QWidget* widget) {
        // A new transparent image each call, so any drawing shows up as a difference from a blank
        // image of the same size.
        image = QImage(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        return logic->statusIcon(element, &opt, &painter, widget, QVariant(0));
    }

    std::unique_ptr<DeviceContext> context;
    LogicRecorder* logic = nullptr;
    ZTabBar bar;
    QStyleOptionTab option;
};

TEST_F(StatusIcon, PaintsOnlyTabsOfTheMainTabBar) {
    QImage image;
    // Painting happens only for a tab element with tab options, on the fixture's ZTabBar, while a
    // device is set. Each false case below breaks exactly one of these.
    EXPECT_TRUE(paint(image, QStyle::CE_TabBarTab, option, &bar));
    EXPECT_NE(image, QImage(200, 40, QImage::Format_ARGB32)) << "something was drawn";

    QStyleOption plain;
    plain.rect = option.rect;
    QTabBar otherBar;
    EXPECT_FALSE(paint(image, QStyle::CE_TabBarTab, plain, &bar));
    EXPECT_FALSE(paint(image, QStyle::CE_PushButton, option, &bar));
    EXPECT_FALSE(paint(image, QStyle::CE_TabBarTab, option, &otherBar));
    EXPECT_FALSE(paint(image, QStyle::CE_TabBarTab, option, nullptr));

    DeviceHardwareInfo* device = context->device;
    context->device = nullptr;
    EXPECT_FALSE(paint(image, QStyle::CE_TabBarTab, option, &bar));
    // The device is restored so that teardown sees the context as it was built.
    context->device = device;
}

TEST_F(StatusIcon, BatteryPictureByLevel) {
    struct Case {
        int battery;
        const char* picture;
    };
    // Bands from the cases: 0–19 battery20, 20–49 battery40, 50–79 battery60, 89 battery80, 90 and
    // up battery100. -1 gives an empty path and no picture.
    const Case cases[] = {{-1, ""},           {0, "battery20"},  {19, "battery20"},
                          {20, "battery40"},  {49, "battery40"}, {50, "battery60"},
                          {79, "battery60"},  {89, "battery80"}, {90, "battery100"},
                          {100, "battery100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.battery);
        const QString path = IDeviceLogic::batteryIconPath(c.battery);
        if (*c.picture == '\0') {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        EXPECT_EQ(path, QStringLiteral(":/resource/image/status/2x/%1.png").arg(c.picture));
        // A null pixmap would mean the resource path names no picture in the program.
        EXPECT_FALSE(QPixmap(path).isNull()) << "the program carries the picture";
    }
    // The link pictures come from the 1.5x folder, unlike the 2x battery pictures.
    for (const char* link : {"usb", "bluetooth_searching"}) {
        EXPECT_FALSE(
            QPixmap(QStringLiteral(":/resource/image/status/1.5x/%1.png").arg(link)).isNull());
    }
}

TEST_F(StatusIcon, BatteryAndLinkShowInThePaintedTab) {
    // ident is local to each call, so the context's pointer to it is cleared before the image is
    // returned.
    auto painted = [this](int battery, bool ble) {
        context->device->status.battery = battery;
        DeviceIdentification ident =
            ble ? bleEntry("{0000fff1-0000-1000-8000-00805f9b34fb}", 7) : hidEntry(1, 2, 3, 7);
        context->deviceIdent = &ident;
        QImage image;
        EXPECT_TRUE(paint(image, QStyle::CE_TabBarTab, option, &bar));
        context->deviceIdent = nullptr;
        return image;
    };
    const QImage none = painted(-1, false);
    EXPECT_NE(none, painted(19, false));
    EXPECT_NE(painted(19, false), painted(89, false));
    EXPECT_NE(painted(89, false), painted(90, false));
    // 90 and 95 map to the same picture, so the images must be equal; each other pair crosses a
    // band or adds the wireless link.
    EXPECT_EQ(painted(90, false), painted(95, false));
    EXPECT_NE(none, painted(-1, true));
}

} // namespace
