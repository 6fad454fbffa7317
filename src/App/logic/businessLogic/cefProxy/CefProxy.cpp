#include "CefProxy.h"

#include "GuiThread.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>

#include <limits>

namespace {
const char kAnswerSlot[] = "responseQCefQuery";

/// The threads of the queries and method calls that run off the GUI thread. A call finds a
/// kept thread waiting, which the system wakes at once; a thread made for each call waited
/// behind every runnable thread of a busy machine first, and that wait was most of a worker
/// query's time and nearly all of its tail. A thread is made only when every kept one is
/// busy, so any number of calls still run at once; one idle for a minute ends, taking its
/// thread-local state (the record store's connection) with it. Never deleted: a call still
/// running at exit ends with the process, as before.
QThreadPool& callWorkers() {
    static QThreadPool* pool = [] {
        auto* workers = new QThreadPool;
        workers->setMaxThreadCount(std::numeric_limits<int>::max());
        workers->setExpiryTimeout(60000);
        return workers;
    }();
    return *pool;
}

void runOnWorker(std::function<void()> work) {
    callWorkers().start([work = std::move(work)] {
        // An exception escaping a pooled task would end the process.
        try {
            work();
        } catch (...) {
            QLOG_FATAL() << "多线程执行出现异常";
        }
    });
}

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
    runOnWorker([entry, arguments]() mutable {
        try {
            entry->handler(&arguments, nullptr);
        } catch (...) {
            QLOG_FATAL() << "Exception Happen!!";
        }
    });
}

void CefProxy::onQCefQueryProxy(int, int64_t, QCefQuery query) {
    QObject* sender = this->sender();
    if (!canBeAnswered(sender))
        return;
    const QPointer<QObject> view(sender);

    const QString request = query.request();
    if (request.isEmpty() || request == QLatin1String("/")) {
        query.setResponseResult(false, QStringLiteral("没有有效的Request"), 1);
        answer(view, query);
        return;
    }
    ParsedRequest parsed = parseRequest(request);
    const IDistributor::EntryPtr entry = IDistributor::instance().find(1, parsed.name);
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
        result = RestfulResult();
    }
    result.request = query.request();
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
    if (QThread::currentThread() == app->thread())
        deliver();
    else
        QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
}
