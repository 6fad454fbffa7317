#include "Util.h"

#include "QsLog.h"

#include <QObject>
#include <QThread>

namespace {
/// The shared background thread and an object living in it that work is queued to.
struct BackgroundThread {
    BackgroundThread() {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("KestleBackground"));
        anchor = new QObject;
        anchor->moveToThread(thread);
        thread->start();
    }
    // Lives until the process ends, like the threads work was posted to.
    QThread* thread;
    QObject* anchor;
};

BackgroundThread& backgroundThread() {
    static BackgroundThread* shared = new BackgroundThread;
    return *shared;
}
} // namespace

QThread* Util::runInThread(std::function<void()> function, QObject* context) {
    QThread* thread = new QThread;
    auto task = [function, thread]() {
        try {
            function();
        } catch (...) {
            QLOG_FATAL() << "多线程执行出现异常";
        }
        // Also after a throw, so the thread ends and is deleted.
        thread->quit();
    };
    if (context) {
        context->moveToThread(thread);
        QObject::connect(thread, &QThread::started, context, task);
    } else {
        QObject::connect(thread, &QThread::started, thread, task, Qt::DirectConnection);
    }
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    return thread;
}

void Util::runInBackgroundThread(std::function<void()> function) {
    // Guarded like runInThread: an exception escaping into the shared thread's event loop
    // would end the process.
    auto task = [function = std::move(function)]() {
        try {
            function();
        } catch (...) {
            QLOG_FATAL() << "多线程执行出现异常";
        }
    };
    QMetaObject::invokeMethod(backgroundThread().anchor, std::move(task), Qt::QueuedConnection);
}
