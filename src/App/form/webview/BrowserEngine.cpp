#include "form/webview/BrowserEngine.h"

#include "QsLog.h"
#include "config/BrowserConfig.h"
#include "util/OwnModule.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

const char* const BrowserEngine::ModuleName = "libTavrelBrowser.so";

namespace {
// Set by the module's registration, which runs while it loads; read on the GUI thread.
BrowserEngine* installed = nullptr;

/// With the GPU on, the process-wide GL share context Qt WebEngine composites through. Its start
/// routine makes it while the application object is built when the engine is linked; loaded
/// later, the engine finds it made here. With the GPU off the engine composites in software
/// and needs none (and the GL driver, 50 MB with a software rasteriser, stays out).
void makeShareContextForGpu() {
    if (!BrowserConfig::current().gpu || qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        QLOG_WARN() << "browser engine: no GL share context; pages composite in software";
    qt_gl_set_global_share_context(context);
}
} // namespace

void BrowserEngine::install(BrowserEngine* engine) {
    installed = engine;
}

bool BrowserEngine::loaded() {
    return installed != nullptr;
}

void BrowserEngine::releasePages() {
    if (installed)
        installed->deletePages();
}

BrowserEngine* BrowserEngine::instance() {
    static bool tried = false;
    if (installed || tried)
        return installed;
    tried = true;
    makeShareContextForGpu();
    QString error;
    if (!OwnModule::load(ModuleName, &error))
        QLOG_ERROR() << "browser engine not loaded:" << OwnModule::path(ModuleName) << error
                     << "- no page can be shown";
    else if (!installed)
        QLOG_ERROR() << "browser engine module has no engine:" << OwnModule::path(ModuleName);
    return installed;
}
