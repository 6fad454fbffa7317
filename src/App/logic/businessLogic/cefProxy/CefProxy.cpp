/*
 * Receives page method calls and queries, finds each handler by name in the distributor, and runs
 * it either on the calling GUI thread or on a `CallWorkers` thread. Method calls get no reply.
 * Queries are parsed into a name and parameters, run through `runQuery`, and answered by `answer`,
 * which invokes the view's answer slot on the application's thread if the view still exists.
 */
#include "CefProxy.h"

#include "CallWorkers.h"
#include "GuiThread.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrlQuery>

namespace {
// Invoked by name, so it must match the signature `canBeAnswered` checks.
const char kAnswerSlot[] = "responseQCefQuery";

void runOnWorker(std::function<void()> work) {
    CallWorkers::instance().start(std::move(work));
}

// A sender without this slot gets no answer, and its query is dropped before any handler runs.
bool canBeAnswered(QObject* view) {
    return view && view->metaObject()->indexOfMethod("responseQCefQuery(QCefQuery)") >= 0;
}
} // namespace

CefProxy* CefProxy::instance() {
    static CefProxy proxy;
    return &proxy;
}

CefProxy::CefProxy() {
    QCefQuery::registerMetaTypes();
    GuiThread::watchQuit();
}

// For example, "/echo?a=1%202&b=x+y" gives name "echo" with a="1 2" and b="x+y". Any text after a
// second '?' is not read, and for a repeated key the last value wins.
CefProxy::ParsedRequest CefProxy::parseRequest(const QString& request) {
    QString text = request;
    if (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    const QStringList parts = text.split(QLatin1Char('?'));
    ParsedRequest parsed;
    parsed.name = parts.value(0);
    const QUrlQuery query(parts.size() >= 2 ? parts.at(1) : QString());
    // Pretty-decoded as pages expect: escapes decoded, "+" left a plus.
    for (const auto& item : query.queryItems())
        parsed.params.insert(item.first, item.second);
    return parsed;
}

void CefProxy::onMethodProxy(int, int64_t, QString method, QVariantList arguments) {
    // Method calls are looked up under kind 0 and queries under kind 1.
    const IDistributor::EntryPtr entry = IDistributor::instance().find(0, method);
    if (!entry || !entry->handler) {
        QLOG_ERROR() << "Method is not Found" + method;
        return;
    }
    if (entry->runOnMainThread) {
        try {
            entry->handler(&arguments, nullptr);
        } catch (...) {
            QLOG_FATAL() << "Exception Happen!!";
        }
        return;
    }
    // Mutable, so the handler gets a non-const pointer to the captured copy of the arguments.
    runOnWorker([entry, arguments]() mutable {
        try {
            entry->handler(&arguments, nullptr);
        } catch (...) {
            QLOG_FATAL() << "Exception Happen!!";
        }
    });
}

void CefProxy::onQCefQueryProxy(int, int64_t, QCefQuery query) {
    // Null unless the slot was reached through a signal, and then nothing is answered.
    QObject* sender = this->sender();
    if (!canBeAnswered(sender))
        return;
    // Lets `answer` detect that the view was deleted while a worker ran.
    const QPointer<QObject> view(sender);

    const QString request = query.request();
    if (request.isEmpty() || request == QLatin1String("/")) {
        query.setResponseResult(false, QStringLiteral("没有有效的Request"), 1);
        answer(view, query);
        return;
    }
    ParsedRequest parsed = parseRequest(request);
    const IDistributor::EntryPtr entry = IDistributor::instance().find(1, parsed.name);
    // An unknown name gets no answer at all.
    if (!entry || !entry->handler) {
        QLOG_ERROR() << "Method is not Found" + request;
        return;
    }
    QLOG_TRACE() << "handle 是否是主线程执行 - " +
                        QString::fromLatin1(entry->runOnMainThread ? "true" : "false") + " - " +
                        request;
    if (entry->runOnMainThread) {
        runQuery(query, entry, parsed.params, view);
        return;
    }
    runOnWorker(
        [query, entry, params = parsed.params, view] { runQuery(query, entry, params, view); });
}

void CefProxy::runQuery(QCefQuery query, const IDistributor::EntryPtr& entry,
                        QMap<QString, QVariant> params, const QPointer<QObject>& view) {
    RestfulResult result;
    try {
        result = entry->handler(nullptr, &params);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        // A throwing handler still produces an answer, carrying a default result.
        result = RestfulResult();
    }
    result.request = query.request();
    // The success flag is true for every handler result; the outcome travels in the code.
    query.setResponseResult(true, result.toJson(true), result.code);
    answer(view, query);
}

void CefProxy::answer(const QPointer<QObject>& view, const QCefQuery& query) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    auto deliver = [view, query] {
        // The view may have closed while a worker ran its query.
        if (view)
            QMetaObject::invokeMethod(view.data(), kAnswerSlot, Qt::DirectConnection,
                                      Q_ARG(QCefQuery, query));
    };
    // Runs at once on the GUI thread; from a worker, it is queued on the application object.
    if (QThread::currentThread() == app->thread())
        deliver();
    else
        QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
}
