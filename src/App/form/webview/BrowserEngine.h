#pragma once

#include <QString>
#include <QtGlobal>

class QCefView;
class QUrl;
class QWebEngineView;
class QWidget;
class QCefSetting;

/// The browser side of one page view: the engine's view and page with the page bridge. Made by
/// the browser module as a child object of its view, it goes with the view.
class PageEngine {
public:
    virtual ~PageEngine() = default;

    /// The widget that shows the page; the view lays it out over its whole area.
    virtual QWidget* widget() = 0;
    /// The same widget as the engine's own view, for the program's tests and tools.
    virtual QWebEngineView* webView() = 0;
    virtual void load(const QString& url) = 0;
    virtual QString url() const = 0;
    /// The address of the load that was asked for last (before redirects).
    virtual QString requestedUrl() const = 0;
    virtual void reload() = 0;
    /// Runs the script in the main frame; the result is never read.
    virtual void runJavaScript(const QString& code) = 0;
    virtual void setZoomFactor(double factor) = 0;
    virtual double zoomFactor() const = 0;
    virtual void setAcceptDrops(bool accept) = 0;
    virtual void showDevTools() = 0;
    /// Hands a query's answer to the page's bridge.
    virtual void answer(qint64 id, bool success, const QString& response, int error) = 0;
};

/// The browser engine behind the page views. It lives in a module of its own,
/// libTavrelBrowser.so beside libTavrelCore.so, loaded when the first page is made: a start
/// that shows no page neither loads nor relocates the engine's libraries.
class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;

    /// The page of `view`, made with the view's settings.
    virtual PageEngine* createPage(QCefView* view, const QCefSetting& setting) = 0;
    /// A popup a page opened that no view takes: a plain window of its own.
    virtual void openPopupWindow(const QUrl& url, const QCefSetting& setting) = 0;
    /// Deletes every page still there, with the window that shows it.
    virtual void deletePages() = 0;

    /// The engine, loading the module the first time; null, logged once, when it cannot be.
    static BrowserEngine* instance();
    /// Whether the module is in the process (linked or loaded).
    static bool loaded();
    /// At the program's end, before the application object goes (and the browser profile
    /// with it, which must outlive every page on it): the pages still there go, with their
    /// windows. Nothing when the module was never loaded.
    static void releasePages();
    /// The module's registration when it is loaded.
    static void install(BrowserEngine* engine);
    /// The module's file name.
    static const char* const ModuleName;
};
