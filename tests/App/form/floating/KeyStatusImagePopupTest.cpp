/*
 * Checks the microphone-key badge and the image popup on their own, with no device or bus behind
 * them. The badge's text and picture come from setFunctionIcon, so each case must show both. Its
 * size is fixed and it can be moved. It fills a purple ground. Its corner position comes from the
 * static cornerPlacement, which the constructor already applies to the primary screen. The popup
 * is a frameless tool window that takes the pixmap's size and draws it unscaled from its top-left
 * corner.
 */
#include "form/floating/ImagePopup.h"
#include "form/floating/MouseKeyStatusWidget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Kinds 0, 1 and 2 each bring their own picture. Case 5 expects the translation picture only
// because it runs right after case 2 and an unknown kind leaves the previous picture in place, so
// reordering the cases breaks this test.
TEST(KeyStatusImagePopupTest, BadgeShowsThePictureOfTheKind) {
    MouseKeyStatusWidget badge;
    struct Case {
        int kind;
        const char* text;
        const char* picture;
    };
    const Case cases[] = {
        {0, "语音搜索", ":/image/voice_search.png"},
        {1, "中文", ":/image/voice_typing.png"},
        {2, "中文转英语", ":/image/voice_trans.png"},
        // Another kind changes the text only.
        {5, "other", ":/image/voice_trans.png"},
    };
    for (const Case& c : cases) {
        badge.setFunctionIcon(c.kind, QString::fromUtf8(c.text));
        EXPECT_EQ(badge.textLabel()->text(), QString::fromUtf8(c.text));
        const QPixmap expected(QLatin1String(c.picture));
        // A missing resource would make both sides null images and compare equal, so this stops
        // the case first with the path in the message.
        ASSERT_FALSE(expected.isNull()) << c.picture;
        EXPECT_EQ(badge.iconLabel()->pixmap(Qt::ReturnByValue).toImage(), expected.toImage())
            << c.kind;
    }
}

TEST(KeyStatusImagePopupTest, BadgeFormAndPlacement) {
    MouseKeyStatusWidget badge;
    EXPECT_EQ(badge.size(), QSize(300, 240));
    EXPECT_EQ(badge.minimumSize(), badge.maximumSize());
    EXPECT_TRUE(badge.property("canMove").toBool());
    EXPECT_EQ(badge.palette().color(QPalette::Inactive, QPalette::Window),
              QColor(QStringLiteral("#8060FF")));
    EXPECT_TRUE(badge.autoFillBackground());
    EXPECT_EQ(badge.textLabel()->font().pointSize(), 12);
    EXPECT_EQ(badge.textLabel()->styleSheet(), QStringLiteral("color: #ffffff"));
    badge.setFunctionIcon(1, QStringLiteral("x"));
    // The corner pixel (3, 3) lies outside both labels, so it shows the filled window ground.
    EXPECT_EQ(badge.grab().toImage().pixel(3, 3), QColor(QStringLiteral("#8060FF")).rgb());

    struct Case {
        QRect area;
        QPoint at;
    };
    // The badge sits 40 px in from the right and bottom of the area: x = left + width - 300 - 40,
    // y = top + height - 240 - 40. For example 1920 - 340 = 1580 and 0 + 1040 - 280 = 760. A top
    // of 40 gives 800. The third area gives 1280 - 340 = 940 and 1080 + 984 - 280 = 1784.
    const Case cases[] = {
        {{0, 0, 1920, 1040}, {1580, 760}},
        {{0, 40, 1920, 1040}, {1580, 800}},
        {{0, 1080, 1280, 984}, {940, 1784}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MouseKeyStatusWidget::cornerPlacement(c.area, QSize(300, 240)), c.at);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // right() is left + width - 1, so subtracting 299 gives the same x as subtracting 300 from the
    // full width.
    EXPECT_EQ(badge.pos(), QPoint(screen.right() - 299 - 40, screen.bottom() - 239 - 40));
}

TEST(KeyStatusImagePopupTest, PopupShowsThePictureAtItsSize) {
    ImagePopup popup;
    EXPECT_TRUE(popup.pixmap().isNull());
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QPixmap picture(120, 80);
    picture.fill(QColor(10, 200, 30));
    {
        QPainter p(&picture);
        p.fillRect(0, 0, 10, 10, QColor(250, 0, 0));
    }
    popup.setPixmap(picture);
    EXPECT_EQ(popup.size(), QSize(120, 80));
    const QImage shown = popup.grab().toImage();
    // The red 10 by 10 square painted at the origin is still at (5, 5), which shows the picture is
    // drawn unscaled from the top-left corner.
    EXPECT_EQ(shown.pixel(5, 5), qRgb(250, 0, 0));
    EXPECT_EQ(shown.pixel(60, 40), qRgb(10, 200, 30));
}

} // namespace
