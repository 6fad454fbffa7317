// The window buttons' icons as a desktop shows them (Xvfb with a window manager): each code
// point the title bars use draws its own picture, the buttons are not blank, and the debug tabs
// fit their captions.

#include "form/webview/WebViewFixture.h"

#include "form/dialog/WebWindow.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/panel/WindowTitlePanel.h"
#include "qui/ZTabBar.h"
#include "support/WindowManager.h"
#include "util/iconhelper.h"

#include <QFile>
#include <QFontMetrics>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QImage glyphImage(ushort codePoint) {
    return IconHelper::glyphPixmap(Qt::black, QChar(codePoint), 28, 32, 32).toImage();
}

bool inked(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).alpha() > 128;
}

/// Runs of ink along the middle row: a frame has two, a bar or a plus one that spans it.
int inkRunsOnMiddleRow(const QImage& image) {
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool ink = inked(image, x, image.height() / 2);
        if (ink && !inside)
            ++runs;
        inside = ink;
    }
    return runs;
}

/// The button's pixels that differ from the colour in its corner (the button's field).
int foregroundPixels(QWidget* button) {
    const QImage image = button->grab().toImage();
    const QColor field = image.pixelColor(1, 1);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) != field ? 1 : 0;
    return count;
}

class TitleBarGlyphs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { webtest::setUpBrowser(); }
    testsupport::WindowManager manager;
};

TEST_F(TitleBarGlyphs, EachTitleBarCodePointDrawsItsOwnPicture) {
    const struct {
        ushort codePoint;
        const char* what;
    } glyphs[] = {{0xE624, "minimise"}, {0xE64C, "maximise"}, {0xE600, "restore"},
                  {0xEB83, "close"},    {0xE930, "menu"},     {0xE8C9, "refresh"},
                  {0xEAB6, "support"},  {0xE93D, "add"}};
    QList<QImage> drawn;
    for (const auto& g : glyphs) {
        const QImage image = glyphImage(g.codePoint);
        bool any = false;
        for (int y = 0; y < image.height() && !any; ++y)
            for (int x = 0; x < image.width() && !any; ++x)
                any = inked(image, x, y);
        EXPECT_TRUE(any) << g.what << ": nothing drawn";
        for (const QImage& other : drawn)
            EXPECT_NE(image, other) << g.what << " looks like another button's icon";
        drawn << image;
    }
    // Maximise is a frame (empty in the middle), not a plus.
    const QImage maximise = glyphImage(0xE64C);
    EXPECT_FALSE(inked(maximise, 16, 16));
    EXPECT_EQ(inkRunsOnMiddleRow(maximise), 2);
    EXPECT_EQ(inkRunsOnMiddleRow(glyphImage(0xE93D)), 1) << "add stays a plus";
}

TEST_F(TitleBarGlyphs, TheWindowButtonsShowTheirIcons) {
    ASSERT_TRUE(manager.running()) << "openbox did not start on the test display";
    WebWindow status(QString(), QString(), nullptr);
    status.setTitleBarVisible(true);
    status.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return status.windowHandle()->isExposed(); }));
    WindowTitlePanel* title = status.titlePanel();
    for (QPushButton* button : {title->btnMin(), title->btnMax(), title->btnExit()})
        EXPECT_GT(foregroundPixels(button), 10)
            << button->objectName().toStdString() << " is blank";

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new WebWinTopRightPanel;
    layout->addWidget(panel);
    host.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.windowHandle()->isExposed(); }));
    for (QWidget* button : std::initializer_list<QWidget*>{panel->tbnMenu(), panel->btnMin(),
                                                           panel->btnMax(), panel->btnExit()})
        EXPECT_GT(foregroundPixels(button), 10)
            << button->objectName().toStdString() << " is blank";
}

TEST_F(TitleBarGlyphs, TabsAreWideEnoughForTheirCaptionsInTheWindowsStyle) {
    QFile css(QStringLiteral(":/customization.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    QWidget host;
    host.setStyleSheet(QString::fromUtf8(css.readAll()));
    auto* layout = new QVBoxLayout(&host);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("barWidget"));
    layout->addWidget(holder);
    auto* bar = new ZTabBar(holder);
    bar->setExpanding(false);
    const QStringList captions = {QStringLiteral("C++接口测试"), QStringLiteral("云端信息测试"),
                                  QStringLiteral("测试验证(开发)")};
    for (const QString& caption : captions) {
        bar->insertTabType(bar->count(), 0);
        bar->addTab(caption);
    }
    host.resize(1600, 200);
    host.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.windowHandle()->isExposed(); }));
    // The sheet's tab text: 16 px, bold when current, 24 px padding on each side.
    QFont font = bar->font();
    font.setPixelSize(16);
    font.setBold(true);
    for (int current = 0; current < captions.size(); ++current) {
        bar->setCurrentIndex(current);
        QCoreApplication::processEvents();
        for (int i = 0; i < captions.size(); ++i) {
            const int needed = QFontMetrics(font).horizontalAdvance(captions.at(i)) + 48;
            EXPECT_GE(bar->tabRect(i).width(), needed)
                << captions.at(i).toStdString() << " with tab " << current << " current";
        }
    }
}

} // namespace
