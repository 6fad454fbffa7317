// The browser module's engine, registered while the module loads.
#include "form/webview/BrowserEngine.h"
#include "form/webview/engine/WebEnginePage.h"

namespace {

class WebEngine : public BrowserEngine {
public:
    PageEngine* createPage(QCefView* view, const QCefSetting& setting) override {
        return new WebEnginePage(view, setting);
    }
    void openPopupWindow(const QUrl& url, const QCefSetting& setting) override {
        WebEnginePage::openPopupWindow(url, setting);
    }
    void deletePages() override { WebEnginePage::deletePages(); }
};

// Touches nothing of Qt WebEngine: programs that link the module register it before their
// application object exists.
const bool registered = [] {
    static WebEngine engine;
    BrowserEngine::install(&engine);
    return true;
}();

} // namespace
