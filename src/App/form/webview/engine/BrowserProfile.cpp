// The browser profile's side of BrowserConfig: it needs Qt WebEngine, so it lives in the
// browser module.
#include "config/BrowserConfig.h"

#include "QsLog.h"
#include "form/webview/LocalPageScheme.h"
#include "form/webview/engine/LocalPageInterceptor.h"
#include "form/webview/engine/LocalPageSchemeHandler.h"

#include <QDir>
#include <QWebEngineProfile>

namespace {
// Changes on the GUI thread only, where page views are made.
bool engineStarted = false;
} // namespace

void BrowserConfig::applyToProfile(QWebEngineProfile* profile) const {
    QDir().mkpath(cachePath);
    profile->setCachePath(cachePath);
    profile->setPersistentStoragePath(persistentStoragePath);
    profile->setHttpUserAgent(userAgent);
    // Qt WebEngine lets no handler take over "http", so requests for the page origin are
    // redirected to a scheme of our own that serves the page folder.
    auto* handler = new LocalPageSchemeHandler(pageFolder, profile);
    profile->installUrlSchemeHandler(LocalPageScheme::Scheme, handler);
    profile->setUrlRequestInterceptor(new LocalPageInterceptor(QLatin1String(PageOrigin), profile));
}

QWebEngineProfile* BrowserConfig::profile() {
    if (!engineStarted)
        LocalPageSchemeHandler::registerScheme();
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (!engineStarted) {
        engineStarted = true;
        QLOG_INFO() << "browser engine started for the first page view";
    }
    if (s_configPending) {
        s_configPending = false;
        current().applyToProfile(profile);
    }
    return profile;
}

bool BrowserConfig::profileStarted() {
    return engineStarted;
}
