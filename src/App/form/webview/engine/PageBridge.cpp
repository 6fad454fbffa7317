#include "form/webview/engine/PageBridge.h"

#include "form/webview/PageOrigin.h"

#include "QsLog.h"

#include <QWebEnginePage>

#include <cmath>

namespace {
constexpr int kRefused = 403;
// Page ids are script numbers: past 2^53 neighbouring whole numbers share one double, and the
// answer could go back under another id.
constexpr double kLargestId = 9007199254740992.0;

/// The page's id as an integer, or false for one that is not a whole number in that range
/// (its cast would be undefined, and no answer could name it again).
bool wholeId(double id, qint64* out) {
    if (!std::isfinite(id) || std::trunc(id) != id || std::fabs(id) > kLargestId) {
        QLOG_WARN() << "page query id dropped: not a whole number within 2^53:" << id;
        return false;
    }
    *out = qint64(id);
    return true;
}
} // namespace

PageBridge::PageBridge(QWebEnginePage* page, QObject* parent) : QObject(parent), m_page(page) {
    // A new load may come from elsewhere under the same address (a reload after the web server
    // moved, a page file replaced): it is tested afresh.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_testedUrl.clear(); });
}

bool PageBridge::allowed() const {
    const QUrl url = m_page->url();
    // The test resolves page files on disk and reads settings: once per document and address
    // is enough, since a loaded document does not change where it came from.
    if (m_testedUrl.isEmpty() || url != m_testedUrl) {
        m_testedOwn = PageOrigin::isOwn(url);
        m_testedUrl = url;
    }
    if (m_testedOwn)
        return true;
    QLOG_WARN() << QStringLiteral("bridge call refused from %1").arg(PageOrigin::originOf(url));
    return false;
}

void PageBridge::answer(qint64 id, bool success, const QString& response, int error) {
    emit queryAnswered(double(id), success, response, error);
}

void PageBridge::raiseEvent(const QString& name, const QVariantList& arguments) {
    emit eventRaised(name, arguments);
}

void PageBridge::query(const QString& request, double id) {
    qint64 queryId = 0;
    if (!wholeId(id, &queryId))
        return;
    if (!allowed()) {
        answer(queryId, false, QStringLiteral("refused: not a page of this program"), kRefused);
        return;
    }
    emit queryRequested(request, queryId);
}

void PageBridge::submitQuery(const QVariant& submitted) {
    const QVariantList parts = submitted.toList();
    bool numbered = false;
    const double id = parts.value(1).toDouble(&numbered);
    if (submitted.type() != QVariant::List || parts.size() != 2 ||
        parts.at(0).type() != QVariant::String || parts.at(1).type() == QVariant::String ||
        !numbered) {
        QLOG_WARN() << "page query dropped: not [request, id]:" << submitted;
        return;
    }
    query(parts.at(0).toString(), id);
}

void PageBridge::cancelQuery(double id) {
    qint64 queryId = 0;
    if (wholeId(id, &queryId))
        emit queryCancelled(queryId);
}

void PageBridge::invokeMethod(const QString& method, const QVariantList& arguments) {
    if (!allowed())
        return;
    emit methodInvoked(method, arguments);
}

void PageBridge::reportRegions(const QVariantList& draggable, const QVariantList& nonDraggable) {
    // Window dragging is no program function: every page may declare its regions.
    emit regionsReported(draggable, nonDraggable);
}
