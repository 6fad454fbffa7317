/*
 * Sorts an address a page wants in a new window into browser, download, tab switch or nothing; the
 * first rule that matches decides.
 */
#include "form/webview/NewWindowPolicy.h"

#include "systems/UrlOpener.h"

#include <QFileInfo>
#include <QUrl>

namespace NewWindowPolicy {

const QStringList& documentSuffixes() {
    // decide compares these without regard to case, so "REPORT.PDF" counts as a document.
    static const QStringList suffixes = {"pdf", "doc", "xls", "zip", "ppt", "docx", "xlsx", "pptx"};
    return suffixes;
}

namespace {
Action browserOrNothing(const QString& url) {
    return UrlOpener::isWebUrl(QUrl(url)) ? Action::OpenInBrowser : Action::Nothing;
}
} // namespace

Decision decide(const QString& url, const QString& ignoreList, const QStringList& tabUrls) {
    Decision decision;
    // An empty item would match every address.
    for (const QString& item : ignoreList.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // A plain case-sensitive substring test; the first matching item in list order is
        // reported.
        if (url.contains(item)) {
            decision.ignoredBy = item;
            decision.action = browserOrNothing(url);
            return decision;
        }
    }
    if (!url.endsWith(QLatin1Char('/'))) {
        const QString name = url.section(QLatin1Char('/'), -1);
        decision.suffix = QFileInfo(name).suffix();
        if (documentSuffixes().contains(decision.suffix, Qt::CaseInsensitive)) {
            // Only web addresses are downloaded: a file: link would copy a local file.
            decision.action = UrlOpener::isWebUrl(QUrl(url)) ? Action::Download : Action::Nothing;
            return decision;
        }
    }
    if (tabUrls.contains(url)) {
        decision.action = Action::SwitchAIPage;
        return decision;
    }
    decision.action = browserOrNothing(url);
    return decision;
}

} // namespace NewWindowPolicy
