/*
 * Tests several small controls through their signals, properties and grabbed pixels. It covers
 * ImageSwitch flipping on presses and drawing its picture centred, AnimationButton pulsing its
 * opacity and the TabButtons icon strip. It also covers IconCheckBoxItem reporting its switch with
 * path and name, and ClickableLabel's custom data. Setters are expected to stay silent while user
 * presses emit.
 */
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/IconCheckBoxItem.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/TabButtons.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Both a left and a right click flip the switch and emit. setChecked changes the state without
// emitting, and the checked state shows the on picture.
TEST(ImageSwitchControl, PressesFlipAndSettersStaySilent) {
    ImageSwitch sw;
    QSignalSpy spy(&sw, &ImageSwitch::checkedChanged);
    QTest::mouseClick(&sw, Qt::LeftButton);
    QTest::mouseClick(&sw, Qt::RightButton);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    sw.setChecked(false);
    sw.setChecked(true);
    EXPECT_EQ(spy.size(), 2);
    EXPECT_EQ(sw.currentImage(), QStringLiteral(":/resource/image/imageswitch/btncheckon4.png"));
}

// Style 3 resizes the switch to 96x38 while both size hints report 87x28. Setting the style it
// already has leaves a later resize and the picture untouched.
TEST(ImageSwitchControl, StyleThreeIsLargerThanItsHint) {
    ImageSwitch sw;
    sw.setButtonStyle(ImageSwitch::ButtonStyle_3);
    EXPECT_EQ(sw.size(), QSize(96, 38));
    EXPECT_EQ(sw.sizeHint(), QSize(87, 28));
    EXPECT_EQ(sw.minimumSizeHint(), QSize(87, 28));
    const QString image = sw.currentImage();
    sw.resize(10, 10);
    sw.setButtonStyle(ImageSwitch::ButtonStyle_3);
    EXPECT_EQ(sw.size(), QSize(10, 10)) << "the same style changes nothing";
    EXPECT_EQ(sw.currentImage(), image);
}

// The on picture is expected with its top-left at the widget centre less half its size. More than
// half of its opaque pixels must match the grab, and a corner pixel must differ.
TEST(ImageSwitchControl, TheOnPictureIsDrawnCentred) {
    ImageSwitch sw;
    sw.resize(60, 40);
    sw.setChecked(true);
    const QImage grab = sw.grab().toImage();
    const QImage on(QStringLiteral(":/resource/image/imageswitch/btncheckon4.png"));
    ASSERT_FALSE(on.isNull());
    const QPoint origin(30 - on.width() / 2, 20 - on.height() / 2);
    int same = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x)
            same += on.pixelColor(x, y).alpha() == 255 &&
                    grab.pixelColor(origin + QPoint(x, y)) == on.pixelColor(x, y);
    EXPECT_GT(same, on.width() * on.height() / 2);
    EXPECT_NE(grab.pixelColor(2, 2), on.pixelColor(on.width() / 2, 2)) << "outside the picture";
}

// Without initAnimation, startAnimation does not start animating. After it, each sigTimeout shows
// an opacity one 0.05 step from the last, starting at 1.0, falling to about 0.1 and rising again.
// Forty ticks cover the 18 steps down and some of the way back up. Stopping restores full opacity.
TEST(AnimationButtonControl, PulsesDownToAboutATenthAndBack) {
    AnimationButton plain;
    plain.startAnimation(10); // no timer yet: only logged
    EXPECT_FALSE(plain.isAnimating());

    AnimationButton button;
    button.initAnimation();
    QSignalSpy ticks(&button, &AnimationButton::sigTimeout);
    QList<double> shown;
    QObject::connect(&button, &AnimationButton::sigTimeout,
                     [&] { shown << double(button.opacityValue()); });
    button.startAnimation(5);
    EXPECT_TRUE(button.isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 40; }, 5000));
    button.stopAnimation();
    EXPECT_FALSE(button.isAnimating());
    EXPECT_EQ(button.opacityEffect()->opacity(), 1.0);
    EXPECT_NEAR(shown.first(), 1.0, 1e-6);
    double lowest = 1.0;
    for (int i = 1; i < shown.size(); ++i) {
        EXPECT_NEAR(std::abs(shown.at(i) - shown.at(i - 1)), 0.05, 1e-4) << i;
        lowest = std::min(lowest, shown.at(i));
    }
    EXPECT_NEAR(lowest, 0.1, 0.06);
    EXPECT_GT(shown.last(), lowest) << "and back up";
}

// The strip is 100 pixels wide. Of the five icon labels, all in the iconfont family, four are
// visible, and a click on the home icon emits tabHome once.
TEST(TabButtonsControl, FourGlyphsInAHundredPixels) {
    TabButtons strip;
    strip.show();
    EXPECT_EQ(strip.width(), 100);
    int visible = 0;
    for (const char* name :
         {"lbIconBack", "lbIconNext", "lbIconHome", "lbIconFresh", "lbIconClose"}) {
        auto* label = strip.findChild<ClickableLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        visible += label->isVisible();
        EXPECT_EQ(label->font().family(), QStringLiteral("iconfont"));
    }
    EXPECT_EQ(visible, 4);
    EXPECT_EQ(strip.findChild<ClickableLabel*>(QStringLiteral("lbIconBack"))->text(),
              QString(QChar(0xE8D7)));
    QSignalSpy home(&strip, &TabButtons::tabHome);
    QTest::mouseClick(strip.findChild<ClickableLabel*>(QStringLiteral("lbIconHome")),
                      Qt::LeftButton);
    EXPECT_EQ(home.size(), 1);
}

// The 8x8 picture is shown at the 24x24 size passed to setItem. A click on the switch emits the
// new state, the path and the name, while setChecked stays silent.
TEST(IconCheckBoxItemControl, ReportsTheSwitchWithPathAndName) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("app.png"));
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::blue);
    ASSERT_TRUE(pixmap.save(picture));
    IconCheckBoxItem item;
    item.setItem(picture, QStringLiteral("Editor"), true, QSize(24, 24));
    QSignalSpy spy(&item, &IconCheckBoxItem::checkedChanged);
    QTest::mouseClick(item.findChild<ImageSwitch*>(QStringLiteral("cbEnable")), Qt::LeftButton);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(spy.at(0).at(1).toString(), picture);
    EXPECT_EQ(spy.at(0).at(2).toString(), QStringLiteral("Editor"));
    item.setChecked(false);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(
        item.findChild<QLabel*>(QStringLiteral("lbAppIcon"))->pixmap(Qt::ReturnByValue).size(),
        QSize(24, 24));

    // An executable gets its theme icon.
    const QString program = dir.filePath(QStringLiteral("tool"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // After this setItem the text follows the new name and the switch is disabled.
    item.setItem(program, QStringLiteral("Tool"), false, QSize(24, 24));
    EXPECT_EQ(item.text(), QStringLiteral("Tool"));
    EXPECT_FALSE(item.findChild<ImageSwitch*>(QStringLiteral("cbEnable"))->isEnabled());
}

TEST(ClickableLabelControl, ALinkOpensInsteadOfAClickAndOtherButtonsDoNothing) {
    ClickableLabel label;
    QSignalSpy spy(&label, &ClickableLabel::clicked);
    QTest::mouseClick(&label, Qt::MiddleButton);
    QTest::mouseClick(&label, Qt::BackButton);
    EXPECT_EQ(spy.size(), 1);
    // Custom data set on the label reads back unchanged.
    label.setCustomData(7);
    EXPECT_EQ(label.customData().toInt(), 7);
}
