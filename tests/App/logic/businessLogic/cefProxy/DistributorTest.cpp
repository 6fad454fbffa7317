/*
 * Exercises the query registry reached through `RegistryFixture`, covering four cases: duplicate
 * registration, how a lookup normalises the name, a handler that empties the registry while it
 * runs, and lookups racing a clear. Each test registers through `registry()`, then looks entries
 * up by kind and name and calls their handlers directly with null arguments. Because the fixture's
 * `registry()` and `IDistributor::instance()` see the same entries, a clear made through either
 * one shows up in the other.
 */
#include "RegistryFixture.h"

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using DistributorTest = RegistryFixture;

// The second name differs only by surrounding spaces, so it is trimmed before the duplicate check.
// The test expects one new entry, the first registration's description, flag and handler, and
// exactly one logged duplicate line that begins with "5 " and names the method.
TEST_F(DistributorTest, FirstRegistrationOfANameWinsWithOneFatalLine) {
    const int before = registry().size();
    registry().registerQuery("sdk/init", "first", answering("one"), false);
    registry().registerQuery(" sdk/init ", "second", answering("two"), true);

    EXPECT_EQ(registry().size(), before + 1);
    const auto entry = registry().find(1, "sdk/init");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->description, "first");
    EXPECT_FALSE(entry->runOnMainThread);
    EXPECT_EQ(entry->handler(nullptr, nullptr).data, "one");
    const QStringList fatal =
        testsupport::LogCapture::instance().matching("Method is duplicated - ");
    ASSERT_EQ(fatal.size(), 1);
    EXPECT_TRUE(fatal.first().startsWith("5 "));
    EXPECT_TRUE(fatal.first().contains("sdk/init"));
}

// The name is trimmed of any whitespace, tab and newline included, but the kind must be 1 and the
// case must match exactly. A leading slash is kept, and an empty name finds nothing.
TEST_F(DistributorTest, LookupTrimsTheNameButKeepsKindAndCase) {
    struct Case {
        int kind;
        QString name;
        bool found;
    };
    const Case cases[] = {
        {1, "app/appInfo", true},     {1, " app/appInfo ", true},
        {1, "\tapp/appInfo\n", true}, {0, " app/appInfo ", false},
        {1, "App/appInfo", false},    {1, "app/appinfo", false},
        {1, "/app/appInfo", false},   {1, "", false},
    };
    for (const Case& c : cases) {
        const auto entry = registry().find(c.kind, c.name);
        // Streams the kind and name so a failing row can be identified.
        EXPECT_EQ(bool(entry), c.found) << c.kind << " " << c.name.toStdString();
        if (entry) {
            EXPECT_EQ(entry->name, "app/appInfo");
        }
    }
}

// The test keeps its own entry handle while the handler clears the registry, and it expects the
// handler's closure to stay alive until the call returns.
TEST_F(DistributorTest, AHandlerThatClearsTheRegistryFinishesOnItsOwnEntry) {
    const QString captured = QStringLiteral("still here after clear");
    registry().registerQuery(
        "sdk/quit", "quit",
        [captured](QList<QVariant>*, QMap<QString, QVariant>*) {
            // This clears the same registry the fixture reads, as the later size check shows.
            IDistributor::instance().clear();
            // Reads the closure after the registry let go of it.
            RestfulResult result(captured);
            result.success("执行成功", captured);
            return result;
        },
        false);

    const auto entry = registry().find(1, "sdk/quit");
    ASSERT_TRUE(entry);
    const RestfulResult result = entry->handler(nullptr, nullptr);
    EXPECT_EQ(result.data, captured);
    EXPECT_EQ(registry().size(), 0);
    EXPECT_FALSE(registry().find(1, "sdk/quit"));
}

// Fifty entries each answer their own number. Four readers each make 200 rounds over names 0, 7,
// …, 49 while the main thread clears the registry. A lookup may miss, but an entry it does find
// must answer its own number.
TEST_F(DistributorTest, LookupsRacingClearSeeAWholeEntryOrNone) {
    for (int i = 0; i < 50; ++i)
        registry().registerQuery(QString("race/%1").arg(i), "race", answering(QString::number(i)),
                                 false);
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            // Holds every reader until all of them exist, so they start close together.
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; i += 7) {
                    if (const auto entry =
                            IDistributor::instance().find(1, QString("race/%1").arg(i))) {
                        if (entry->handler(nullptr, nullptr).data != QString::number(i))
                            ++wrong;
                    }
                }
                // The result is discarded; the call runs a full listing at the same time as the
                // clear.
                IDistributor::instance().entries();
            }
        });
    }
    go = true;
    // The short sleep gives the readers time to start looking before the clear, though the timing
    // is not guaranteed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    registry().clear();
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(registry().size(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
