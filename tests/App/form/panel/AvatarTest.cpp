/*
 * Tests the avatar panel's page links: resolving page paths, opening the login and user-centre
 * pages in one shared window, cutting the avatar picture round, and presenting a window on the
 * current screen. PageWindows replaces the program's page-window factory for the length of a test.
 * It builds real WebWindows with their web view hidden, counts them and keeps the last one. On
 * destruction it restores the factory and deletes that window. setLoginHost writes the login host
 * into the app configuration the avatar reads.
 */
#include "device/DeviceServices.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/AvatarWidget.h"
#include "logic/client/ServiceSettings.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include "config/Configurations.h"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PageWindows {
    PageWindows() {
        // The previous factory is kept so the destructor can put it back.
        saved = DeviceServices::instance().createPageWindow;
        DeviceServices::instance().createPageWindow = [this](const QString& url, const QString&,
                                                             DeviceContext* context, const QSize&) {
            ++made;
            firstUrl = url;
            window = new WebWindow(url, QString(), context);
            // The page view stays hidden: no browser on the offscreen platform, so the login
            // host is never looked up.
            window->webView()->hide();
            return window;
        };
    }
    // Puts the saved factory back and deletes the last window this object made.
    ~PageWindows() {
        DeviceServices::instance().createPageWindow = saved;
        delete window;
    }
    DeviceServices::PageWindowMaker saved;
    int made = 0;
    QString firstUrl;
    WebWindow* window = nullptr;
};

void setLoginHost(const QString& host) {
    Configurations::get()->appConfig.setValue(QLatin1String(ServiceSettings::LoginHostKey), host);
}

} // namespace

// A full URL passes through unchanged. A path starting with ./ becomes a file URL under the app
// data's assets/html folder. A bare name resolves to an empty string.
TEST(AvatarPages, PathsResolveByTheirForm) {
    EXPECT_EQ(AvatarWidget::resolvePageUrl(QStringLiteral("https://x")),
              QStringLiteral("https://x"));
    EXPECT_EQ(AvatarWidget::resolvePageUrl(QStringLiteral("./dist/index.html")),
              QStringLiteral("file://") + AppHelper::instance()->GetAppDataPath() +
                  QStringLiteral("/assets/html/./dist/index.html"));
    EXPECT_TRUE(AvatarWidget::resolvePageUrl(QStringLiteral("dist")).isEmpty());
}

TEST(AvatarPages, OneWindowForLoginAndUserCentre) {
    PageWindows windows;
    setLoginHost(QStringLiteral("login.example.test"));
    AvatarWidget avatar;
    QPixmap picture(72, 36);
    picture.fill(Qt::red);
    avatar.setAvatar(picture);
    avatar.setUserText(QStringLiteral("Sign in"), QStringLiteral("guest"));
    avatar.show();
    QTest::mouseClick(avatar.findChild<ClickableLabel*>(QStringLiteral("lbText1")), Qt::LeftButton);
    ASSERT_EQ(windows.made, 1);
    EXPECT_EQ(windows.firstUrl, QStringLiteral("https://login.example.test/login"));
    EXPECT_TRUE(windows.window->isVisible());
    // The avatar click reuses that window, retitling it and pointing it at the user-centre page,
    // instead of making a second one.
    QTest::mouseClick(avatar.findChild<ClickableLabel*>(QStringLiteral("lbAvatar")),
                      Qt::LeftButton);
    EXPECT_EQ(windows.made, 1) << "reused";
    EXPECT_EQ(windows.window->windowTitle(), QStringLiteral("用户中心"));
    EXPECT_TRUE(windows.window->url().endsWith(QStringLiteral("/assets/html/./dist/index.html")));

    // A wide picture: the ellipse fills the upper half of the label only.
    const QImage face = avatar.findChild<ClickableLabel*>(QStringLiteral("lbAvatar"))
                            ->pixmap(Qt::ReturnByValue)
                            .toImage();
    // The 72 x 36 picture becomes a 36 x 36 face: red and opaque at (18, 9), transparent at (18,
    // 30) and at the corner.
    ASSERT_EQ(face.size(), QSize(36, 36));
    EXPECT_GT(face.pixelColor(18, 9).red(), 200);
    EXPECT_EQ(face.pixelColor(18, 9).alpha(), 255);
    EXPECT_EQ(face.pixelColor(18, 30).alpha(), 0);
    EXPECT_EQ(face.pixelColor(0, 0).alpha(), 0);
    // The host is cleared so later tests start without one.
    setLoginHost(QString());
}

TEST(AvatarPages, NoLoginHostOpensNothing) {
    PageWindows windows;
    setLoginHost(QString());
    AvatarWidget avatar;
    avatar.userLogin();
    EXPECT_EQ(windows.made, 0);
}

TEST(AvatarPages, PresentedAtHalfWidthAndFiftyFivePercentCentred) {
    QWidget window;
    AvatarWidget::presentWindow(&window);
    QScreen* screen = AppHelper::getCurrentScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // The window gets 50 % of the available width and 55 % of its height, truncated to whole
    // pixels, and its centre must lie within 4 px of the area's centre.
    EXPECT_EQ(window.size(), QSize(int(available.width() * 0.5), int(available.height() * 0.55)));
    EXPECT_LE((window.geometry().center() - available.center()).manhattanLength(), 4);
    EXPECT_TRUE(window.isVisible());
}
