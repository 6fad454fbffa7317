/*
 * A frameless browser window that hides when closed. The constructor builds the title bar and page
 * view and routes the view's script calls to the shared proxy. navigateToUrl loads a page, and
 * each load end pushes the device token into it, then the UI language after a delay. The other
 * methods run page scripts, most of them gated by the script-type string. The window holds the
 * device context and copies it to its view, so both follow setContext.
 */
#include "form/dialog/WebWindow.h"

#include "ui_WebWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/dialog/WebviewWidget.h"
#include "form/panel/WindowTitlePanel.h"
#include "form/webview/PageOrigin.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "util/LogStat.h"
#include "util/PageScripts.h"
#include "util/iconhelper.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

// Icon-font code points drawn by IconHelper; setMaxButtonGlyph swaps the first two with the
// window's maximised state.
const QChar MaximiseGlyph(0xE64C);
const QChar RestoreGlyph(0xE600);
const QChar DevToolsGlyph(0xE8B7);
constexpr int WindowGlyphPixels = 18;
constexpr int LanguageDelayMs = 500;

// Selected by object name, so only the title panel's three window buttons are styled; only the
// exit button turns red on hover.
const char* const TitleBarStyle =
    "QWidget#WindowTitlePanel QPushButton#btnMin,"
    "QWidget#WindowTitlePanel QPushButton#btnExit,"
    "QWidget#WindowTitlePanel QPushButton#btnMax"
    "{padding:6px;width:32px;background:#F8F8F8;border-style:none;color:#999999;}"
    "QWidget#WindowTitlePanel QPushButton#btnMin:hover,"
    "QWidget#WindowTitlePanel QPushButton#btnMax:hover"
    "{padding:6px;color:#666666;font-size:18px;background-color:#d5d5d5;}"
    "QWidget#WindowTitlePanel QPushButton#btnExit:hover"
    "{padding:6px;background:#ff0000;color:#ffffff;font-size:18px;}";

// Read on each call, not cached: the delayed language push sees a setting changed in the meantime.
QString uiLanguage() {
    return Configurations::get()->appConfig.language;
}

} // namespace

WebWindow::WebWindow(QString, const QString& jsTypes, DeviceContext* context, QWidget* parent)
    : ResizeableWindow(parent), ui(new Ui::WebWindow) {
    // Runs before the view exists, so only the container takes the context here; the view gets it
    // once it is built.
    setContext(context);
    ui->setupUi(this);
    // Frameless with the system-menu, minimise and maximise hints; always a window of its own,
    // whatever its parent. Window managers ignore the hints of a frameless window: the title
    // bar's buttons act instead.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    m_titlePanel = new WindowTitlePanel(this);
    setMenuWidget(m_titlePanel);
    connect(m_titlePanel->btnExit(), &QPushButton::clicked, this, &QWidget::hide);
    // Does nothing until navigateToUrl has stored an address; it reloads that address, not the
    // page's current one.
    connect(m_titlePanel->btnRefresh(), &QPushButton::clicked, this, [this] {
        if (!m_currentUrl.isEmpty())
            m_view->navigateToUrl(m_currentUrl);
    });
    connect(m_titlePanel->btnMin(), &QPushButton::clicked, this, &WebWindow::title_Min_clicked);
    connect(m_titlePanel->btnMax(), &QPushButton::clicked, this, &WebWindow::title_Max_clicked);
    // Needed for eventFilter to see the title bar's double clicks.
    m_titlePanel->installEventFilter(this);
    m_titlePanel->setStyleSheet(QString::fromLatin1(TitleBarStyle));

    QCefSetting setting;
    // The page is always offered zh-CN as its accept language, whatever UI language is pushed
    // later.
    setting.setAcceptLanguageList(QStringLiteral("zh-CN"));
    // A preloaded window nobody has opened yet starts no browser engine.
    setting.setLoadWhenShown(true);
    m_view = new WebviewWidget(QString(), &setting, this);
    m_view->setContext(m_context);
    ui->verticalLayout->addWidget(m_view, 1);

    // The refresh button, and a dev-tools button inserted at index 3 of the title panel, appear
    // only when the debug UI setting is non-empty.
    m_titlePanel->btnRefresh()->hide();
    if (!Configurations::get()->appConfig.enableDebugUI.isEmpty()) {
        m_titlePanel->btnRefresh()->show();
        m_devToolsButton = new QPushButton(m_titlePanel);
        m_devToolsButton->setObjectName(QStringLiteral("btnDevTools"));
        IconHelper::setIcon(m_devToolsButton, DevToolsGlyph, 16);
        m_devToolsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_devToolsButton->setFixedSize(24, 28);
        m_titlePanel->insertWidget(3, m_devToolsButton);
        connect(m_devToolsButton, &QPushButton::clicked, m_view, &QCefView::showDevTools);
    }

    m_jsTypes = jsTypes;
    connect(m_view, &QCefView::loadEnd, this, &WebWindow::onLoadEnd);
    // The script calls and queries of every window go to the one shared proxy.
    CefProxy* proxy = CefProxy::instance();
    connect(m_view, &QCefView::invokeMethod, proxy, &CefProxy::onMethodProxy);
    connect(m_view, &QCefView::cefQueryRequest, proxy, &CefProxy::onQCefQueryProxy);
}

WebWindow::~WebWindow() {
    // ui is a raw pointer; the widgets it built are children of the window and are deleted with
    // it.
    delete ui;
}

void WebWindow::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    // Null while the constructor is still building the window.
    if (m_view)
        m_view->setContext(context);
}

void WebWindow::navigateToUrl(const QString& url) {
    if (url.isEmpty())
        return;
    QLOG_DEBUG() << "navigateToUrl" << url << "will be loaded .";
    m_currentUrl = url;
    m_view->navigateToUrl(url);
}

void WebWindow::setTitle(const QString& title) {
    setWindowTitle(title);
    m_titlePanel->setTitle(title);
}

void WebWindow::resetMaxButtonIcon() {
    setMaxButtonGlyph(false);
}

void WebWindow::setTitleBarVisible(bool visible) {
    m_titlePanel->setVisible(visible);
}

void WebWindow::onLoadEnd(int, qlonglong, bool, int) {
    // Runs on every load end, whatever the frame or HTTP status, so each navigation and reload
    // writes the token again.
    setToken();
    QLOG_DEBUG() << "WebWindow::onLoadEnd, setLang:" << uiLanguage() << " :" << m_view->url();
    // The language of the moment it fires: a change within the delay reaches the page.
    QTimer::singleShot(LanguageDelayMs, this, [this] { m_view->setLang(uiLanguage()); });
}

void WebWindow::title_Min_clicked() {
    showMinimized();
}

void WebWindow::title_Max_clicked() {
    if (windowState() & Qt::WindowMaximized) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setMaxButtonGlyph(false);
    } else {
        // Clearing the minimised bit as well lets a maximise from a minimised state bring the
        // window back.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        setMaxButtonGlyph(true);
    }
}

bool WebWindow::runJs(const QString& script) {
    try {
        // The browser's own result is returned; a thrown exception becomes false.
        return m_view->executeJavascriptWithResult(0, script, QString(), 200);
    } catch (const std::exception& e) {
        // The script may carry the token: only the failure is logged.
        QLOG_ERROR_STAT("Crash in WebWindow::runJs." << e.what());
    }
    return false;
}

void WebWindow::setStorage(QString key, QString value) {
    QLOG_DEBUG() << "setStorage:" << key;
    runJs(PageScripts::webWindowSetItem(key, value));
}

void WebWindow::setToken() {
    // Any exception is swallowed: the page is then left without the token, and nothing is logged.
    try {
        // The window may outlive its device: the pin tells, without reading a stale pointer.
        const ContextPin held = RunEnv::pin(m_context);
        const QString token = held ? held->token() : QString();
        if (token.isEmpty()) {
            QLOG_ERROR_STAT("Failed to set cef token: token doesn't exists!");
            return;
        }
        // The token is the device's login: no outside site gets it.
        const QUrl page(m_view->url());
        if (!PageOrigin::isOwn(page)) {
            QLOG_WARN() << "device token withheld from" << PageOrigin::originOf(page);
            return;
        }
        setStorage(QStringLiteral("PELORIN_TOKEN"), token);
    } catch (...) {
    }
}

bool WebWindow::queueCustomMessage(const QString& text) {
    if (!hasScriptType("CustomJs"))
        return false;
    // Nothing reaches the page yet: sendCustomMessage hands over the whole queue at once.
    m_pendingMessages.append(text);
    return true;
}

bool WebWindow::sendCustomMessage() {
    if (!hasScriptType("CustomJs"))
        return false;
    // Joined with no separator: queued "ab" and "cd" reach the page as "abcd".
    const QString message = m_pendingMessages.join(QString());
    m_pendingMessages.clear();
    return runJs(PageScripts::sebrSetMessage(message));
}

bool WebWindow::webjs_setFocus() {
    // Unlike the other page helpers, this one is not gated on a script type: any page gets the
    // focus script.
    m_view->setFocus(Qt::OtherFocusReason);
    return runJs(PageScripts::focusInput());
}

bool WebWindow::webjs_setString(const QString& text) {
    if (!hasScriptType("WebJs"))
        return false;
    return runJs(PageScripts::setInputText(text));
}

bool WebWindow::webjs_submit() {
    QLOG_DEBUG() << "webjs_submit1";
    if (!hasScriptType("WebJs"))
        return false;
    return runJs(PageScripts::clickPostButton());
}

bool WebWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_titlePanel && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        title_Max_clicked();
    // The double click is still passed on to the base filter, as is every other event.
    return ResizeableWindow::eventFilter(watched, event);
}

void WebWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the close keeps the window and its browser alive; only the hide takes effect.
    event->ignore();
    hide();
}

bool WebWindow::hasScriptType(const char* word) const {
    // A case-insensitive substring test, not a word match: "webjs" passes for a type string such
    // as "CustomJs,WebJs".
    return m_jsTypes.contains(QLatin1String(word), Qt::CaseInsensitive);
}

void WebWindow::setMaxButtonGlyph(bool maximised) {
    IconHelper::setIcon(m_titlePanel->btnMax(), maximised ? RestoreGlyph : MaximiseGlyph,
                        WindowGlyphPixels);
}
