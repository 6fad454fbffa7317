// A change of the interface language in the main window: the pages, tab titles, menu texts, tool
// tips and tray take the new texts, the device tab is reloaded once, and a code that is no plain
// name is refused.

#include "DevicePageFixture.h"
#include "form/webview/WebViewFixture.h"

#include "LangHelper.h"
#include "TUI.h"
#include "form/dialog/WebWindow.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "qui/ExTabBar.h"
#include "util/AppHelper.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

using pagetest::DevicePageFixture;

AppConfig& settings() {
    return Configurations::get()->appConfig;
}

class LanguageChange : public DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/language/");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("xx.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"rjsz": "Settings", "yjfk": "Feedback", "chat": "Chat",
                       "Product lang": "The product", "dk": "Open", "mouse": "Mouse",
                       "i18n_add_your_ai_model": "Add a model"})");
        file.close();
        savedLanguage = settings().language;
    }
    void TearDown() override {
        QFile::remove(folder + QStringLiteral("xx.json"));
        settings().language = savedLanguage;
        LangHelper::loadLangJson(folder, QStringLiteral("none"));
        DevicePageFixture::TearDown();
    }
    QString title(int index) const { return bar()->tabText(index); }

    QString folder;
    QString savedLanguage;
};

TEST_F(LanguageChange, PagesTitlesMenusAndTrayTakeTheNewTexts) {
    webtest::setUpBrowser();
    const QString page =
        webtest::fileUrl(webtest::writePage("lang/index.html", "<html><body></body></html>"));
    DeviceContext* context = addContext(QStringLiteral("lang"), 7);
    RunEnv::setCurrentDevice(context);
    // After the window's own start tabs.
    const int base = window->webTabWidget()->count();
    WebviewWidget* chat = addTab(context, QStringLiteral("chat_H5"), 0);
    WebviewWidget* device = addTab(context, QStringLiteral("device"), 1);
    addTab(context, QStringLiteral("_H5"), 0);
    addTab(context, QStringLiteral("unknown"), 0);
    window->webTabWidget()->setCurrentIndex(base + 1);
    int views = 0;
    for (int index = 0; index < window->webTabWidget()->count(); ++index)
        views += qobject_cast<WebviewWidget*>(window->webTabWidget()->widget(index)) ? 1 : 0;
    ASSERT_TRUE(webtest::load(*device, page));
    ASSERT_TRUE(webtest::load(*chat, page));
    int deviceLoads = 0;
    int chatLoads = 0;
    QObject::connect(device, &QCefView::loadEnd, [&] { ++deviceLoads; });
    QObject::connect(chat, &QCefView::loadEnd, [&] { ++chatLoads; });
    // The kept settings window shows the feedback page.
    window->settingsWindow = new WebWindow(QString(), QString(), context, nullptr);
    window->settingsWindow->setTitle(QStringLiteral("意见反馈"));
    testsupport::LogCapture::instance().clear();

    settings().language = QStringLiteral("xx");
    window->onLangChanged();
    EXPECT_EQ(window->settingsWindow->windowTitle(), QStringLiteral("Settings"));

    // Every tab's page and the settings window's page.
    EXPECT_EQ(logged(QStringLiteral("CefViewWidget::setLang: \"xx\"")), views + 1);
    EXPECT_GE(views, 4);
    EXPECT_EQ(title(base), QStringLiteral("Chat"));
    EXPECT_EQ(title(base + 1), QStringLiteral("The product"));
    EXPECT_EQ(title(base + 2), QStringLiteral("_H5"));
    EXPECT_EQ(title(base + 3), QStringLiteral("unknown"));
    EXPECT_EQ(window->webTabWidget()->tabText(base), QStringLiteral("Chat"));

    QStringList menuTexts;
    for (QAction* action : window->rightPanel()->tbnMenu()->menu()->actions())
        menuTexts << action->text();
    EXPECT_EQ(menuTexts, (QStringList{"Settings", "jszc", "Feedback", "ztxx"}));
    EXPECT_EQ(window->trayAction(IMainWindow::OpenAction)->text(), QStringLiteral("Open"));
    EXPECT_EQ(TUI::text(QStringLiteral("KEY_PRODUCT_MOUSE")), QStringLiteral("Mouse"));
    auto* strip = window->findChild<ExTabBar*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->addButton()->toolTip(), QStringLiteral("Add a model"));

    EXPECT_TRUE(testsupport::waitUntil([&] { return deviceLoads == 1; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(deviceLoads, 1);
    EXPECT_EQ(chatLoads, 0);
}

TEST_F(LanguageChange, ACodeThatIsNoPlainNameIsRefused) {
    DeviceContext* context = addContext(QStringLiteral("lang"), 7);
    const int base = window->webTabWidget()->count();
    addTab(context, QStringLiteral("chat_H5"), 0);
    settings().language = QStringLiteral("xx");
    window->onLangChanged();
    ASSERT_EQ(title(base), QStringLiteral("Chat"));

    for (const char* code : {"../x", "xx/../xx", "x x", ""}) {
        SCOPED_TRACE(code);
        testsupport::LogCapture::instance().clear();
        settings().language = QString::fromUtf8(code);
        window->onLangChanged();
        EXPECT_EQ(logged(QStringLiteral("refused the language code")), 1);
        EXPECT_EQ(logged(QStringLiteral("CefViewWidget::setLang:")), 0);
        EXPECT_EQ(LangHelper::getUIString(QStringLiteral("chat"), QString()),
                  QStringLiteral("Chat"));
    }
}

} // namespace
