#include "util/HiddenStart.h"

#include "RunEnv.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

struct Deferred {
    QPointer<QObject> context;
    std::function<void()> work;
};

/// The work handed over since the last batch ran, in the order it came; GUI thread only. Its
/// first item arms the batch.
std::vector<Deferred>& waiting() {
    static std::vector<Deferred> list;
    return list;
}

void runWaiting() {
    std::vector<Deferred> batch;
    batch.swap(waiting());
    for (Deferred& item : batch) {
        if (!item.context)
            continue;
        if (item.context->thread() == QThread::currentThread())
            item.work();
        else
            QMetaObject::invokeMethod(item.context, std::move(item.work), Qt::QueuedConnection);
    }
}

} // namespace

void HiddenStart::runWhenIdle(QObject* context, std::function<void()> work) {
    if (!RunEnv::startHidden) {
        work();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        QTimer::singleShot(IdleDelayMs, context, std::move(work));
        return;
    }
    waiting().push_back({context, std::move(work)});
    if (waiting().size() > 1)
        return;
    // The delay counts from the loop's first pass, not from the step that hands the work over:
    // the start's later steps can take longer than the delay, and the timer would then be due
    // at that very pass, before the instance socket is served.
    QMetaObject::invokeMethod(
        app, [app] { QTimer::singleShot(IdleDelayMs, app, runWaiting); }, Qt::QueuedConnection);
}
