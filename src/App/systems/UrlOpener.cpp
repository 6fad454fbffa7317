#include "systems/UrlOpener.h"

#include "QsLog.h"
#include "systems/DesktopLauncher.h"

UrlOpener::~UrlOpener() = default;

bool UrlOpener::isWebUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool UrlOpener::open(const QUrl& url) {
    if (!isWebUrl(url)) {
        // The scheme alone: the rest may carry tokens of a partner page.
        QLOG_WARN() << "Not opening an address that is not http or https, scheme:"
                    << (url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme());
        return false;
    }
    return launch(url);
}

bool UrlOpener::launch(const QUrl& url) {
    // The desktop actions' launcher owns the one hand-over to the desktop's handler.
    return DesktopLauncher::instance().openUrl(url);
}

UrlOpener& UrlOpener::system() {
    static UrlOpener opener;
    return opener;
}
