/*
 * Checks BluezBleThread: call runs a function on the thread and returns its result or rethrows its
 * CommException with the request name in front, await gives up after the limit set at
 * construction, a blocking request from the thread itself is refused, and posted jobs keep their
 * order.
 */
#include "bluez/BluezBleThread.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

// Every blocking request on the Bluetooth thread ends, with an answer or an error.
TEST(BluezBleThread, RequestsAnswerFromTheThreadOrFailWithinTheLimit) {
    // A 200 ms limit; the answer below comes at 400 ms.
    BluezBleThread thread(200);

    EXPECT_TRUE(thread.call<bool>("where", [&thread] { return thread.isCurrent(); }));
    EXPECT_FALSE(thread.isCurrent());

    try {
        thread.call<int>("throwing", []() -> int { throw CommException("no adapter"); });
        ADD_FAILURE() << "a failing request must throw";
    } catch (const CommException& e) {
        EXPECT_EQ(e.message(), "throwing: no adapter");
    }

    // An answer that comes after the limit is dropped without harm.
    try {
        thread.await<int>("silent", [&thread](std::shared_ptr<BluezCompletion<int>> done) {
            QTimer::singleShot(400, thread.context(), [done] { done->succeed(1); });
        });
        ADD_FAILURE() << "an unanswered request must throw";
    } catch (const CommException& e) {
        EXPECT_TRUE(e.message().startsWith("silent: no answer within 200 ms"))
            << e.message().toStdString();
    }
    // Keeps the thread alive until about 500 ms, past the late answer at 400 ms, so the dropped
    // completion actually runs.
    QThread::msleep(300);
}

TEST(BluezBleThread, BlockingFromTheThreadItselfIsRefused) {
    BluezBleThread thread(1000);
    const QString message = thread.call<QString>("outer", [&thread] {
        try {
            thread.call<int>("inner", [] { return 1; });
            return QString();
        } catch (const CommException& e) {
            return e.message();
        }
    });
    EXPECT_EQ(message, "inner: would block the Bluetooth thread");
}

TEST(BluezBleThread, PostedJobsRunInPostingOrder) {
    std::vector<int> order;
    {
        BluezBleThread thread(1000);
        for (int i = 0; i < 100; ++i)
            thread.post([&order, i] { order.push_back(i); });
        // Jobs run in order, so once this call answers all 100 earlier posts have run; the thread
        // ends at the brace before order is read.
        thread.call<bool>("barrier", [] { return true; });
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}
