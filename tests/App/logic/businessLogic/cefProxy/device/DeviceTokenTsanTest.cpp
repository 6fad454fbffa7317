// The device token while the device login writes it: the token query answers on worker
// threads and other readers take it on theirs, with the context's accessor compiled with
// ThreadSanitizer into this test.
#include "DeviceQueryFixture.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#ifdef PELORIN_TREE_TSAN
constexpr bool kQueryInstrumented = true;
#else
constexpr bool kQueryInstrumented = false;
#endif

class DeviceTokenTsan : public DeviceQueryFixture {};

TEST_F(DeviceTokenTsan, ReadersOnWorkerThreadsWhileTheLoginWritesTheToken) {
    DeviceContext* context = useDevice();
    context->setToken(QStringLiteral("tok-0"));
    std::atomic<bool> done{false};
    std::atomic<int> answers{0};
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back(QThread::create([&, i] {
            while (!done) {
                // The query worker's read where the query's code is instrumented too (the
                // whole-tree build: a string freed in uninstrumented code would be a false
                // report), and a direct one as the upload and cloud reads do.
                const QString token = i == 0 && kQueryInstrumented
                                          ? call(QStringLiteral("device/deviceToken"))
                                                .object.value(QStringLiteral("deviceToken"))
                                                .toString()
                                          : context->token();
                if (!token.startsWith(QStringLiteral("tok-")))
                    ++wrong;
                ++answers;
            }
        }));
        readers.back()->start();
    }
    // The device login on this (the GUI) thread.
    for (int n = 1; n <= 2000; ++n)
        context->setToken(QStringLiteral("tok-%1").arg(n));
    while (answers < 100)
        QThread::yieldCurrentThread();
    done = true;
    for (auto& reader : readers)
        reader->wait();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(context->token(), QStringLiteral("tok-2000"));
}
