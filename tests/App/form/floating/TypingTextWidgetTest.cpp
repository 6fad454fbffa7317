// The voice-typing bubble on the offscreen platform: tint, icon tile, volume bar, title clicks,
// bubble text, size table and placement.

#include "form/floating/TypingTextWidget.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/CurrentScreen.h"
#include "form/floating/CustomLabel.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TypingTextWidgetTest : public ::testing::Test {
protected:
    // The fixture owns the product record and setting the context points at, and saves both screen
    // globals so each test may change them.
    void SetUp() override {
        savedRect = screenAvailableRect;
        savedScale = screenScalePercent;
        context = std::make_unique<DeviceContext>();
        context->productInfo = &product;
        context->setting = &setting;
    }
    // Clears RunEnv::currentDevice so it is not left pointing at the context this fixture
    // destroys, then clears the context's pointers too.
    void TearDown() override {
        RunEnv::currentDevice = nullptr;
        screenAvailableRect = savedRect;
        screenScalePercent = savedScale;
        QCursor::setPos(0, 0);
        context->productInfo = nullptr;
        context->setting = nullptr;
    }
    // The icon tile's top-left pixel, where the tile's tint shows.
    static QColor tileCorner(const TypingTextWidget& widget) {
        return widget.iconLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0);
    }

    QRect savedRect;
    int savedScale = 100;
    ProductInfo product;
    BaseSetting setting;
    std::unique_ptr<DeviceContext> context;
};

TEST_F(TypingTextWidgetTest, IconTileTakesTheProductsPlainColour) {
    struct Case {
        const char* background;
        bool withDevice;
        const char* tint;
    };
    // The tint comes from the product's backgroundColor. A bare hex value gets a leading '#' and a
    // hashed colour is kept. A gradient, an empty value or no current device falls back to
    // #f8811f.
    const Case cases[] = {
        {"ff0000", true, "#ff0000"},
        {"#00ff00", true, "#00ff00"},
        {"qLinearGradient(x1:0, y1:0, x2:1, y2:0, stop:0 #fff, stop:1 #000)", true, "#f8811f"},
        {"", true, "#f8811f"},
        {"ff0000", false, "#f8811f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        product.backgroundColor = QString::fromLatin1(c.background);
        RunEnv::currentDevice = c.withDevice ? context.get() : nullptr;
        // The tint is read at construction from RunEnv::currentDevice, since no context is passed
        // to the widget here.
        TypingTextWidget widget(7, QStringLiteral("中文"));
        EXPECT_EQ(widget.tint(), QString::fromLatin1(c.tint));
        ASSERT_FALSE(widget.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
        // The glyph leaves the corner transparent: the tile shows the tint there.
        EXPECT_EQ(tileCorner(widget), QColor(QString::fromLatin1(c.tint)));
    }
}

TEST_F(TypingTextWidgetTest, OnlyTheThreeFunctionsChangeTheIcon) {
    product.backgroundColor = QStringLiteral("ff0000");
    RunEnv::currentDevice = context.get();
    TypingTextWidget widget(7, QStringLiteral("title"));
    // Each of 7, 8 and 16 redraws the icon, so the pixmap gets a new cache key.
    for (int type : {7, 8, 16}) {
        SCOPED_TRACE(type);
        const qint64 before = widget.iconLabel()->pixmap(Qt::ReturnByValue).cacheKey();
        widget.applyProductStyle(type, QStringLiteral("title"));
        EXPECT_NE(widget.iconLabel()->pixmap(Qt::ReturnByValue).cacheKey(), before);
        EXPECT_EQ(widget.functionId(), type);
    }
    const qint64 kept = widget.iconLabel()->pixmap(Qt::ReturnByValue).cacheKey();
    product.backgroundColor = QStringLiteral("0000ff");
    // Any other id leaves the icon, and its red tint, as drawn before, even though the product
    // colour is now blue. The id and title are still stored.
    widget.applyProductStyle(9, QStringLiteral("other"));
    EXPECT_EQ(widget.iconLabel()->pixmap(Qt::ReturnByValue).cacheKey(), kept);
    EXPECT_EQ(tileCorner(widget), QColor(Qt::red));
    EXPECT_EQ(widget.functionId(), 9);
    EXPECT_EQ(widget.title(), "other");
}

TEST_F(TypingTextWidgetTest, VolumeBarGrowsWithTheSquareOfTheLevel) {
    TypingTextWidget widget(7, QStringLiteral("title"));
    CustomLabel* label = widget.titleLabel();
    label->resize(240, 54);
    struct Case {
        int value;
        int width;
    };
    // Bar width is the label width times the square of level / 20, capped at full. For example, 10
    // gives 240 x 0.25 = 60, while 25 is held at 20 and gives the full 240.
    for (const Case& c : {Case{0, 0}, Case{10, 60}, Case{20, 240}, Case{25, 240}}) {
        SCOPED_TRACE(c.value);
        widget.setTextColor(c.value);
        EXPECT_EQ(widget.level(), c.value);
        const QRect bar = label->barRect();
        EXPECT_EQ(bar.width(), c.width);
        // The bar spans the bottom five rows, 49 to 53, of the 54-high label, starting at its left
        // edge.
        if (c.width > 0) {
            EXPECT_EQ(bar.left(), 0);
            EXPECT_EQ(bar.top(), 49);
            EXPECT_EQ(bar.bottom(), 53);
        }
    }
    // Without a context the bar and the title text use built-in colours.
    EXPECT_EQ(label->barColor(), QColor(255, 164, 99, 128));
    EXPECT_TRUE(label->styleSheet().contains("color: rgba(237,115,0,1);"));

    // With a context, the product's typingBackColor, given without '#', colours the bar at alpha
    // 128 and the title text.
    product.typingBackColor = QStringLiteral("123456");
    widget.setContext(context.get());
    widget.setTextColor(20);
    EXPECT_EQ(label->barColor(), QColor(0x12, 0x34, 0x56, 128));
    EXPECT_TRUE(label->styleSheet().contains("color: #123456;"));
    // The painted bar is there along the bottom edge and nowhere above it.
    const QImage painted = label->grab().toImage();
    // The quiet render is taken after the painted one by setting the level to 0 inside the lambda.
    const QImage quiet = [&] {
        widget.setTextColor(0);
        return label->grab().toImage();
    }();
    // Two rows above the bottom lies inside the bar; ten rows above lies outside it.
    const int bottom = painted.height() - 2;
    EXPECT_NE(painted.pixelColor(2, bottom), quiet.pixelColor(2, bottom));
    EXPECT_EQ(painted.pixelColor(2, painted.height() - 10),
              quiet.pixelColor(2, quiet.height() - 10));
}

TEST_F(TypingTextWidgetTest, TitleClickTogglesTheOutputModeOncePerClick) {
    int changes = 0;
    // Counts only notifications for asr_typingOutputMode, so the test sees how many times one
    // click changed it.
    setting.addListener([&](const QString& name, const QVariant&, const QVariant&) {
        if (name == QLatin1String("asr_typingOutputMode"))
            ++changes;
    });
    TypingTextWidget widget(16, QStringLiteral("search"));
    widget.setContext(context.get());
    // The voice-search handler binds again with each context it gets.
    widget.setContext(context.get());
    widget.resize(300, 316);
    struct Case {
        int before;
        int after;
        int changes;
    };
    // Modes 3 and 4 swap on each left click with one notification, even after the second
    // setContext. Any other mode, here 2, is left alone and not announced.
    for (const Case& c : {Case{3, 4, 1}, Case{4, 3, 1}, Case{2, 2, 0}}) {
        SCOPED_TRACE(c.before);
        setting.asr_typingOutputMode = c.before;
        changes = 0;
        QTest::mouseClick(widget.titleLabel(), Qt::LeftButton);
        EXPECT_EQ(setting.asr_typingOutputMode, c.after);
        EXPECT_EQ(changes, c.changes);
    }
    setting.asr_typingOutputMode = 3;
    // A right click changes nothing.
    QTest::mouseClick(widget.titleLabel(), Qt::RightButton);
    EXPECT_EQ(setting.asr_typingOutputMode, 3);

    // With no setting in the context a click has nothing to change.
    context->setting = nullptr;
    QTest::mouseClick(widget.titleLabel(), Qt::LeftButton);
    EXPECT_EQ(setting.asr_typingOutputMode, 3);
}

TEST_F(TypingTextWidgetTest, BubbleShowsTheTextAndHidesAlone) {
    TypingTextWidget widget(7, QStringLiteral("title"));
    // The window shows while the bubble itself waits for text.
    widget.showBubble();
    ASSERT_TRUE(widget.isVisible());
    EXPECT_FALSE(widget.bubbleLabel()->isVisible());

    widget.updateText(QStringLiteral("hello"));
    EXPECT_TRUE(widget.bubbleLabel()->isVisible());
    EXPECT_EQ(widget.text(), "hello");
    // Case counts: a text differing only in case is a new text.
    widget.updateText(QStringLiteral("Hello"));
    EXPECT_EQ(widget.text(), "Hello");
    // The marker shows that repeating the current text does not write the label again.
    widget.bubbleLabel()->setText(QStringLiteral("marker"));
    widget.updateText(QStringLiteral("Hello"));
    EXPECT_EQ(widget.text(), "marker");

    // Empty text hides only the bubble; the window stays up.
    widget.updateText(QString());
    EXPECT_FALSE(widget.bubbleLabel()->isVisible());
    EXPECT_TRUE(widget.isVisible());

    widget.setTextColor(13);
    // hideBubble hides the window and resets both the level and the stored text.
    widget.hideBubble();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(widget.level(), 0);
    EXPECT_EQ(widget.text(), "");

    widget.updateText(QStringLiteral("again"));
    // The timeout hides the bubble, and the single-shot hide timer is left stopped.
    widget.timer_out();
    EXPECT_FALSE(widget.bubbleLabel()->isVisible());
    EXPECT_FALSE(widget.hideTimer()->isActive());
    EXPECT_TRUE(widget.hideTimer()->isSingleShot());
}

TEST_F(TypingTextWidgetTest, SizeTableRowFromTheMainWindowsScreen) {
    screenAvailableRect = QRect(0, 0, 2736, 1824);
    screenScalePercent = 100;
    TypingTextWidget large(7, QStringLiteral("title"));
    // The title font takes its 17 pt from this factor's second member.
    EXPECT_EQ(large.sizeFactor(), UISizeFactor(1.6, 17));
    // 100 % is below this class's lowest scale: the 125 % row answers.
    EXPECT_EQ(ScreenScaler::instance()->findUISizeFactorValue(TypingTextWidget::sizeTable()).first,
              "2736x1824x125");
    EXPECT_EQ(large.titleLabel()->font().pointSize(), 17);

    // The globals are read when each widget is built, so changing them between constructions
    // selects another row.
    screenAvailableRect = QRect(0, 0, 1920, 1080);
    screenScalePercent = 150;
    TypingTextWidget usual(7, QStringLiteral("title"));
    EXPECT_EQ(usual.sizeFactor(), UISizeFactor(1.1, -1));
    // sizeTable maps a resolution to a map keyed by scale: the 3840x2160 row at 350 holds (2.3,
    // 19), and the 2560x1600 row lists eight scales.
    EXPECT_EQ(TypingTextWidget::sizeTable().value("3840x2160").value(350.0), UISizeFactor(2.3, 19));
    EXPECT_EQ(TypingTextWidget::sizeTable().value("2560x1600").size(), 8);
}

TEST_F(TypingTextWidgetTest, WidthFollowsTheTitleAndTheWindowSitsInTheCorner) {
    const QString title = QStringLiteral("A rather long recognition language title");
    TypingTextWidget widget(7, title);
    // The width fits the title in the title font, plus the icon width and 100 px, but never goes
    // below the minimum width.
    const int wanted = QFontMetrics(widget.titleLabel()->font()).horizontalAdvance(title) +
                       widget.iconLabel()->width() + 100;
    EXPECT_EQ(widget.width(), qMax(wanted, widget.minimumWidth()));
    EXPECT_EQ(widget.height(), 316);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    widget.adjustPosition();
    // The default place is 40 px in from the right and bottom of the primary screen's available
    // area.
    EXPECT_EQ(widget.pos(), QPoint(area.left() + area.width() - widget.width() - 40,
                                   area.top() + area.height() - widget.height() - 40));

    // No screen under the mouse: the main window's screen, measured from its own top.
    screenAvailableRect = QRect(100, 200, 1000, 800);
    QCursor::setPos(50000, 50000);
    widget.adjustPosition();
    // x = 100 + 1000 - width - 40 and y = 200 + 800 - height - 40.
    EXPECT_EQ(widget.pos(), QPoint(1100 - widget.width() - 40, 1000 - widget.height() - 40));
}

TEST_F(TypingTextWidgetTest, NeverTakesTheFocus) {
    TypingTextWidget widget(8, QStringLiteral("title"));
    const Qt::WindowFlags flags = widget.windowFlags();
    // Every flag in this list must be set, and the attribute below keeps showing from activating
    // the window.
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus, Qt::BypassWindowManagerHint})
        EXPECT_TRUE(flags.testFlag(flag)) << int(flag);
    EXPECT_TRUE(widget.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_DOUBLE_EQ(widget.windowOpacity(), 0.8);
    EXPECT_TRUE(widget.property("canMove").toBool());
}

} // namespace
