/*
 * Tests Util's thread helpers and CommException. runInThread runs a function on a new QThread that
 * is deleted once the function ends. The tests detect that through a QPointer turning null, polled
 * with testsupport::waitUntil. runInBackgroundThread runs functions in call order on one shared
 * thread. A throw from either kind of function is expected as a FATAL log line with the failure
 * text. The last test checks that CommException keeps its message through a catch as QException,
 * clone and raise.
 */
#include "Util.h"
#include "CommException.h"
#include "support/LogCapture.h"

#include "support/TestSupport.h"

#include <QPointer>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {
// The failure text the thread helpers are expected to log; the lines are searched for it as is.
const QString kThreadFailure = QStringLiteral("多线程执行出现异常");
}

TEST(UtilRunInThread, RunsOnANewThreadThatEndsAndIsDeleted) {
    std::atomic<QThread*> ranOn{nullptr};
    // QPointer clears itself when the QThread is deleted, so the wait below proves the thread was
    // destroyed, not just finished.
    QPointer<QThread> thread = Util::runInThread([&ranOn] { ranOn = QThread::currentThread(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return thread.isNull(); }));
    EXPECT_NE(ranOn.load(), nullptr);
    EXPECT_NE(ranOn.load(), QThread::currentThread());
}

TEST(UtilRunInThread, ContextObjectLivesInTheWorkerWhileTheFunctionRuns) {
    auto* context = new QObject;
    std::atomic<bool> sameThread{false};
    std::atomic<bool> offMain{false};
    QThread* const mainThread = QThread::currentThread();
    QPointer<QThread> thread = Util::runInThread(
        [&] {
            sameThread = context->thread() == QThread::currentThread();
            offMain = QThread::currentThread() != mainThread;
        },
        context);
    ASSERT_TRUE(testsupport::waitUntil([&] { return thread.isNull(); }));
    EXPECT_TRUE(sameThread);
    EXPECT_TRUE(offMain);
    delete context; // its thread is gone; nothing else touches it
}

TEST(UtilRunInThread, ThrowingFunctionIsLoggedAndItsThreadStillEnds) {
    testsupport::LogCapture log;
    // The throw must be caught inside the worker, or the thread would never reach deletion and the
    // wait would time out.
    QPointer<QThread> thread = Util::runInThread([] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return thread.isNull(); }));
    ASSERT_TRUE(log.contains(kThreadFailure));
    for (const QString& line : log.lines()) {
        if (line.contains(kThreadFailure)) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("[FATAL "))) << line.toStdString();
        }
    }
}

TEST(UtilRunInBackgroundThread, EveryFunctionRunsInOrderOnOneSharedThread) {
    testsupport::LogCapture log;
    std::mutex mutex;
    QVector<int> order;
    QSet<QThread*> threads;
    auto record = [&](int n) {
        std::lock_guard<std::mutex> lock(mutex);
        order.append(n);
        threads.insert(QThread::currentThread());
    };
    Util::runInBackgroundThread([&] { record(1); });
    // The throw between the other calls must be logged without stopping the shared thread, so 2
    // and 3 still run after 1.
    Util::runInBackgroundThread([] { throw std::runtime_error("boom"); });
    Util::runInBackgroundThread([&] { record(2); });
    Util::runInBackgroundThread([&] { record(3); });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 3;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (QVector<int>{1, 2, 3}));
    // One entry means all three ran on the same thread, and the check below shows it is not the
    // test's thread.
    EXPECT_EQ(threads.size(), 1);
    EXPECT_FALSE(threads.contains(QThread::currentThread()));
    EXPECT_TRUE(log.contains(kThreadFailure));
}

TEST(CommExceptionTest, CaughtAsQExceptionClonedAndRaisedKeepsItsMessage) {
    const QString message = QStringLiteral("插件 failed");
    try {
        throw CommException(message);
    } catch (const QException& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), message);
        // clone() returns a new heap object, so unique_ptr owns and deletes it.
        std::unique_ptr<QException> copy(e.clone());
        auto* typed = dynamic_cast<CommException*>(copy.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->message(), message);
        try {
            // raise() must throw the dynamic type, so the CommException handler receives it;
            // returning normally fails the test.
            copy->raise();
            FAIL() << "raise() returned";
        } catch (const CommException& raised) {
            EXPECT_EQ(raised.message(), message);
            EXPECT_STREQ(raised.what(), message.toUtf8().constData());
        }
    }
}
