// The ordering TsanQtLocks.cpp tells the thread checker about: hand-overs through Qt's locks,
// wait conditions, queued calls and thread ends must not read as races, and a real race must
// still be found. This program is compiled with the checker in every build; any report fails
// it (the checker's exit code), so the cases below only have to do the hand-over.

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define PELORIN_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELORIN_UNDER_TSAN 1
#endif
#endif

namespace {

// Plain data, written on one thread and read on another; only the hand-over orders them.
struct Shared {
    int value = 0;
};

TEST(TsanOrdering, MutexReadWriteLockAndWaitConditionHandOvers) {
    Shared guarded;
    QMutex mutex;
    QReadWriteLock rw;
    Shared published;
    QWaitCondition ready;
    bool isReady = false;

    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            QMutexLocker lock(&mutex);
            ++guarded.value;
        }
        {
            QWriteLocker lock(&rw);
            published.value = 7;
        }
        QMutexLocker lock(&mutex);
        isReady = true;
        ready.wakeAll();
    });
    for (int i = 0; i < 1000; ++i) {
        QMutexLocker lock(&mutex);
        ++guarded.value;
    }
    {
        QMutexLocker lock(&mutex);
        while (!isReady)
            ready.wait(&mutex);
    }
    {
        QReadLocker lock(&rw);
        EXPECT_EQ(published.value, 7);
    }
    worker.join();
    EXPECT_EQ(guarded.value, 2000);
}

TEST(TsanOrdering, QueuedCallsAndThreadEnds) {
    Shared written;
    Shared* boxed = new Shared;
    std::atomic<bool> ran{false};
    QThread thread;
    QObject onThread;
    onThread.moveToThread(&thread);
    thread.start();

    // A queued functor reads what was written before it was queued, and writes back what is
    // read after the thread ended.
    written.value = 3;
    QMetaObject::invokeMethod(
        &onThread,
        [&] {
            boxed->value = written.value + 1;
            ran = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran.load(); }));
    thread.quit();
    ASSERT_TRUE(thread.wait(5000));
    EXPECT_EQ(boxed->value, 4);
    delete boxed;

    // A signal queued to the GUI thread carries what the emitting thread wrote.
    Shared fromThread;
    int delivered = 0;
    QObject sender;
    QObject::connect(
        &sender, &QObject::objectNameChanged, qApp, [&] { delivered = fromThread.value; },
        Qt::QueuedConnection);
    std::thread emitter([&] {
        fromThread.value = 9;
        sender.setObjectName(QStringLiteral("changed"));
    });
    emitter.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delivered == 9; }));
}

// Run as a child by the case below: an unguarded increment from two threads.
TEST(TsanOrdering, RaceChild) {
    if (qEnvironmentVariableIsEmpty("PELORIN_TSAN_RACE_CHILD"))
        GTEST_SKIP() << "runs only as the child of RealRaceIsStillReported";
    Shared racy;
    QMutex unrelated;
    std::thread other([&] { ++racy.value; });
    {
        QMutexLocker lock(&unrelated);
        ++racy.value;
    }
    other.join();
}

TEST(TsanOrdering, RealRaceIsStillReported) {
#ifndef PELORIN_UNDER_TSAN
    // A tree built with AddressSanitizer cannot have the thread checker beside it.
    GTEST_SKIP() << "built without ThreadSanitizer";
#endif
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELORIN_TSAN_RACE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TsanOrdering.RaceChild")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_TRUE(output.contains("WARNING: ThreadSanitizer: data race")) << output.constData();
    EXPECT_NE(child.exitCode(), 0);
}

} // namespace
