// The window buttons' icons as a desktop shows them (Xvfb with a window manager): each code
// point the title bars use draws its own picture, and no button is blank.

#include "form/webview/WebViewFixture.h"

#include "config/Configurations.h"
#include "form/dialog/WebWindow.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/panel/WindowTitlePanel.h"
#include "support/WindowManager.h"
#include "util/iconhelper.h"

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
                  {0xEAB6, "support"},  {0xE93D, "add"},      {0xE8B7, "developer tools"}};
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

TEST_F(TitleBarGlyphs, RefreshIsACircularArrowNotABox) {
    const QImage image = IconHelper::glyphPixmap(Qt::black, QChar(0xE8C9), 96, 128, 128).toImage();
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (inked(image, x, y))
                ink |= QRect(x, y, 1, 1);
    ASSERT_GT(ink.width(), 40);
    ASSERT_GT(ink.height(), 40);
    const auto at = [&](double fx, double fy) {
        return inked(image, ink.left() + int(fx * ink.width()),
                     ink.bottom() - int(fy * ink.height()));
    };
    // A ring leaves the corners of its bounds and its middle empty; a box fills its corners.
    for (const auto& corner : {std::make_pair(0.1, 0.1), std::make_pair(0.9, 0.1),
                               std::make_pair(0.1, 0.9), std::make_pair(0.9, 0.9)})
        EXPECT_FALSE(at(corner.first, corner.second))
            << "ink in the corner " << corner.first << "," << corner.second;
    EXPECT_FALSE(at(0.5, 0.5)) << "the middle of the ring is open";
    // The ring runs round the sides, open at one of them for the arrow.
    int sides = 0;
    for (const auto& side : {std::make_pair(0.05, 0.5), std::make_pair(0.95, 0.5),
                             std::make_pair(0.5, 0.05), std::make_pair(0.5, 0.95)})
        sides += at(side.first, side.second) ? 1 : 0;
    EXPECT_EQ(sides, 3);
}

TEST_F(TitleBarGlyphs, TheWindowButtonsShowTheirIcons) {
    ASSERT_TRUE(manager.running()) << "openbox did not start on the test display";
    // In debug mode the title bar also has the refresh and developer-tools buttons.
    QString& debugUi = Configurations::get()->appConfig.enableDebugUI;
    const QString savedDebugUi = debugUi;
    debugUi = QStringLiteral("1");
    WebWindow status(QString(), QString(), nullptr);
    debugUi = savedDebugUi;
    status.setTitleBarVisible(true);
    status.show();
    QCoreApplication::processEvents();
    WindowTitlePanel* title = status.titlePanel();
    ASSERT_NE(status.devToolsButton(), nullptr);
    for (QPushButton* button : {title->btnRefresh(), status.devToolsButton(), title->btnMin(),
                                title->btnMax(), title->btnExit()})
        EXPECT_GT(foregroundPixels(button), 10)
            << button->objectName().toStdString() << " is blank";

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new WebWinTopRightPanel;
    layout->addWidget(panel);
    host.show();
    QCoreApplication::processEvents();
    for (QWidget* button : std::initializer_list<QWidget*>{panel->tbnMenu(), panel->btnMin(),
                                                           panel->btnMax(), panel->btnExit()})
        EXPECT_GT(foregroundPixels(button), 10)
            << button->objectName().toStdString() << " is blank";
}

} // namespace
