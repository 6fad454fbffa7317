#pragma once

#include "config/BrowserConfig.h"
#include "config/Configurations.h"
#include "form/webview/QCefView.h"
#include "form/webview/engine/LocalPageSchemeHandler.h"
#include "startup/SharedPages.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace webtest {

/// The default profile set up as start-up does, once per process.
inline void setUpBrowser() {
    static const bool done = [] {
        LocalPageSchemeHandler::registerScheme();
        const QString root = AppHelper::instance()->GetAppDataPath();
        const BrowserConfig config =
            BrowserConfig::fromSettings(Configurations::get()->appConfig, root);
        BrowserConfig::setCurrent(config);
        config.applyEnvironment();
        config.applyToProfile(QWebEngineProfile::defaultProfile());
        return true;
    }();
    Q_UNUSED(done)
}

/// Writes a page under the page folder (<data root>/assets/html); returns its file path.
inline QString writePage(const QString& relative, const QByteArray& html) {
    const QString path =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/assets/html/") + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(html);
    return path;
}

inline QString fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString();
}

/// The value of a script in the view's page; invalid when it gives none in time.
inline QVariant evaluate(QCefView& view, const QString& script, int timeoutMs = 20000) {
    QVariant result;
    bool done = false;
    QPointer<QCefView> guard(&view);
    view.webView()->page()->runJavaScript(script, [&done, &result](const QVariant& value) {
        result = value;
        done = true;
    });
    testsupport::waitUntil([&] { return done || !guard; }, timeoutMs);
    return result;
}

/// Waits until the script is true in the page. A condition that throws (it reads an element
/// the page has not made yet) is not true yet: caught, it puts no error into the page's
/// console, which the tests hold to be empty of the page's own.
inline bool waitForScript(QCefView& view, const QString& condition, int timeoutMs = 30000) {
    const QString probe =
        QStringLiteral("(function(){try{return !!(%1);}catch(e){return false;}})()").arg(condition);
    return testsupport::waitUntil([&] { return evaluate(view, probe, 5000).toBool(); }, timeoutMs);
}

/// Loads the address and waits for the view's load end.
inline bool load(QCefView& view, const QString& url, int timeoutMs = 30000) {
    bool ended = false;
    const auto connection = QObject::connect(&view, &QCefView::loadEnd, [&] { ended = true; });
    view.navigateToUrl(url);
    const bool ok = testsupport::waitUntil([&] { return ended; }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

/// Stores the web server port in the settings file, as the developer tools do.
inline void setWebServerPort(int port) {
    Configurations::get()->appConfig.setValue(QStringLiteral("/Setting/WebServerPort"), port);
}

/// For programs whose windows make page views: the browser set up as start-up does and the
/// shared pages the build ships placed in the page folder as start-up places them, before the
/// first test.
class BrowserEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setUpBrowser();
        const SharedPages::Result placed =
            SharedPages::place(qEnvironmentVariable("PELORIN_BINARY_DIR") + "/bin/pages",
                               AppHelper::instance()->GetAppDataPath());
        if (placed.pages != SharedPages::Outcome::Placed)
            ADD_FAILURE() << "the shared pages of the build could not be placed";
    }
};

} // namespace webtest
