/*
 * Exercises the device factory's product folders and matching: how product folders under the data
 * root are found, ordered and parsed, how a hardware record is matched against products'
 * identification entries, which listener a context gets, and what the factory dump looks like.
 * ProductFoldersTest writes real device.json files into the cache and config trees, then calls
 * initialize or loadConfigFolder. MatchTableTest runs one single-entry product per table row
 * through matchIdentification, matchProduct and anyProductMatches. Every test shares the one
 * fakeFactory and the run environment's detection messages, so each test empties the product list
 * when it ends to leave the next test a clean start.
 */
#include "DeviceTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "LangHelper.h"
#include "WinRtBleDevice.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

#include <gtest/gtest.h>

#include <hidapi.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <thread>

using namespace devicetest;

namespace {

// ---------------------------------------------------------------------------------------------
// Loading the product folders

/// The data root's product folders of the test kind, removed after each test.
class ProductFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These tests delete product folders under the data root: only ever in the test sandbox.
        if (!qEnvironmentVariableIsSet("PELORIN_TEST_SANDBOX"))
            GTEST_SKIP() << "runs only under ctest's private HOME";
        // The same data root is used by the helpers below, so every path they build lands under
        // it.
        root = AppHelper::instance()->GetAppDataPath();
        // Removing both trees before the test keeps folders left behind by an earlier run from
        // adding products to initialize.
        removeFolders();
        // Starting from an empty list means the product order checked later comes from initialize
        // alone.
        fakeFactory().setProducts({});
        // The broken-file test counts log lines, so only lines logged during this test may be in
        // the capture.
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override {
        // When SetUp skips, root is never assigned; without this check the folders would be
        // resolved from the filesystem root and deleted there.
        if (!root.isEmpty())
            removeFolders();
        fakeFactory().setProducts({});
    }

    void removeFolders() {
        // Only these two trees hold product folders here; the cloud folders sit below
        // config/device/cloud and go with it.
        for (const char* folder : {"/Cache/device", "/config/device"})
            QDir(root + QLatin1String(folder)).removeRecursively();
    }

    /// Writes `file` (default "device.json") of the flat layout into root + relative.
    QString product(const QString& relative, const char* name, const char* identification,
                    const char* file = "device.json") {
        // Builds a one-product file, e.g. name CacheB with kModel83 gives {"device": "CacheB",
        // "identification": [{"vid": "0001", "pid": "0002", "model": 83}]}. The folder is returned
        // so a test can load it with loadConfigFolder.
        const QString folder = root + relative;
        QDir().mkpath(folder);
        write(folder + QLatin1Char('/') + QLatin1String(file),
              QByteArray("{\"device\": \"") + name + "\", \"identification\": [" + identification +
                  "]}");
        return folder;
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile out(path);
        // An ASSERT inside a void helper only returns from the helper; the failure is recorded and
        // the test goes on without the file.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        out.write(bytes);
    }

    static QStringList productNames() {
        QStringList names;
        // The names come back in list order, which is also the order in which matching tries the
        // products.
        for (const ProductInfo& info : fakeFactory().products)
            names << info.name;
        return names;
    }

    QString root;
};

// Most folders carry this same entry, so several products claim the device 0001/0002/83 and only
// the folder order decides the winner.
constexpr const char* kModel83 = R"({"vid": "0001", "pid": "0002", "model": 83})";

// The expected order is: cache folders, then cloud folders, then local ones, each sorted by name
// ignoring case (A_cache before b_cache). Folders named common in any case come after all the
// others. The cloud common folder, the folder without a JSON file and the loose file add nothing.
TEST_F(ProductFoldersTest, CacheCloudLocalThenCommonFoldersInNameOrderIgnoringCase) {
    product("/Cache/device/fake/b_cache", "CacheB", kModel83);
    product("/Cache/device/fake/A_cache", "CacheA",
            R"({"vid": "0001", "pid": "0002", "model": 84})");
    product("/Cache/device/fake/Common", "CacheCommon",
            R"({"vid": "0009", "pid": "0009", "model": 5, "ignore": true})");
    product("/config/device/cloud/fake/x", "Cloud", kModel83);
    product("/config/device/cloud/fake/common", "CloudCommon", kModel83);
    product("/config/device/fake/m", "Local", kModel83);
    product("/config/device/fake/upper", "WindowsMade", kModel83, "Device.JSON");
    product("/config/device/fake/COMMON", "LocalCommon", kModel83);
    QDir().mkpath(root + "/config/device/fake/nojson");
    write(root + "/config/device/fake/loose.json", "{}");

    // initialize reads only the folders of the kind set in fakeFactory, here "fake".
    fakeFactory().initialize();

    EXPECT_EQ(fakeFactory().kind, QStringLiteral("fake"));
    EXPECT_EQ(productNames(), QStringList({"CacheA", "CacheB", "Cloud", "Local", "WindowsMade",
                                           "CacheCommon", "LocalCommon"}));
    // Index 4 is WindowsMade: the file name is found ignoring case but kept with its own spelling.
    EXPECT_TRUE(fakeFactory().products[4].configFile.endsWith("/upper/Device.JSON"));

    // The same model in several folders: the cache folder wins.
    std::unique_ptr<DeviceContext> context(newContext());
    // CacheA is passed over because its entry has model 84. CacheB comes before Cloud, Local and
    // WindowsMade, which all carry model 83.
    context->device->vendorId = 1;
    context->device->productId = 2;
    context->device->model = 83;
    ASSERT_TRUE(fakeFactory().matchProduct(context.get()));
    EXPECT_EQ(context->product->name, QStringLiteral("CacheB"));

    // No specific product knows the model: the common product's catch-all entry takes it.
    context->device->model = 99;
    // Model 99 fits no specific entry. CacheCommon's entry has ignore set, so it takes the device
    // and writes its own model 5 into the hardware record.
    ASSERT_TRUE(fakeFactory().matchProduct(context.get()));
    EXPECT_EQ(context->product->name, QStringLiteral("CacheCommon"));
    EXPECT_EQ(context->device->model, 5) << "the catch-all entry's model is taken";
}

// A truncated file and an empty file each give exactly one error line and one statistics event, in
// folder order, while A and C still load.
TEST_F(ProductFoldersTest, BrokenFileLogsOneErrorAndLeavesTheOthersLoaded) {
    product("/config/device/fake/a", "A", kModel83);
    QDir().mkpath(root + "/config/device/fake/broken");
    write(root + "/config/device/fake/broken/device.json", "{\"device\": ");
    product("/config/device/fake/c", "C", kModel83);
    QDir().mkpath(root + "/config/device/fake/empty");
    write(root + "/config/device/fake/empty/device.json", "");

    fakeFactory().initialize();

    EXPECT_EQ(productNames(), QStringList({"A", "C"}));
    const QStringList errors = testsupport::LogCapture::instance().matching(
        "Failed to load device config:", QsLogging::ErrorLevel);
    ASSERT_EQ(errors.size(), 2) << qPrintable(errors.join('\n'));
    EXPECT_TRUE(errors[0].contains("/broken/device.json"));
    EXPECT_TRUE(errors[1].contains("/empty/device.json"));
    const QStringList events = testsupport::LogCapture::instance().matching(
        "send eror event to statistic: \"Failed to load device config:");
    ASSERT_EQ(events.size(), 2) << "each broken file is counted";
    EXPECT_TRUE(events[0].contains("/broken/device.json"));
}

TEST_F(ProductFoldersTest, DownloadedProductGoesInFrontAndKeepsEarlierRecordsInPlace) {
    product("/config/device/fake/a", "Old", kModel83);
    fakeFactory().initialize();
    // The address is taken before the second load, so the later check proves that inserting in
    // front does not move existing records. Contexts keep raw pointers into this list.
    const ProductInfo* old = &fakeFactory().products.front();

    const QString fresh = product("/Cache/device/fake/new", "New", kModel83);
    // The newly loaded product goes to the front of the list, even though cache folders would also
    // come first in initialize's order.
    fakeFactory().loadConfigFolder(QFileInfo(fresh), false);

    EXPECT_EQ(fakeFactory().productCount(), 2);
    EXPECT_EQ(productNames(), QStringList({"New", "Old"}));
    EXPECT_EQ(&fakeFactory().products[1], old) << "a record must never move";

    std::unique_ptr<DeviceContext> context(newContext());
    context->device->vendorId = 1;
    context->device->productId = 2;
    context->device->model = 83;
    ASSERT_TRUE(fakeFactory().matchProduct(context.get()));
    // New now takes the device because it is tried first, though Old carries the same entry.
    EXPECT_EQ(context->product->name, QStringLiteral("New"));
}

// ProductInfo::dataLock guards the product list: an insert needs the write lock and matching holds
// the read lock, so each has to wait for the other.
TEST_F(ProductFoldersTest, FrontInsertionWaitsForMatchingOnOtherThreads) {
    const QString folder = product("/Cache/device/fake/new", "New", kModel83);
    // This first load runs without contention and leaves one product in the list.
    fakeFactory().loadConfigFolder(QFileInfo(folder), true);

    std::atomic<bool> started{false};
    std::thread loader;
    {
        // Stands for a listener thread in the middle of matching.
        QReadLocker matching(&ProductInfo::dataLock());
        loader = std::thread([&] {
            started = true;
            fakeFactory().loadConfigFolder(QFileInfo(folder), false);
        });
        // waitUntil polls until the loader thread is running, so the sleep below starts from a
        // known point.
        EXPECT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
        // The file is read and parsed at once; the insert must wait for the matching to end.
        QThread::msleep(100);
        // One product after 100 ms shows the loader is blocked on the insert.
        EXPECT_EQ(fakeFactory().products.size(), 1u);
    }
    // Leaving the block released the read lock; joining before the count check lets the insert
    // finish first.
    loader.join();
    EXPECT_EQ(fakeFactory().productCount(), 2);

    // And the other way round: matching waits while products are being inserted.
    DeviceContext context;
    context.device = new DeviceHardwareInfo;
    context.device->vendorId = 1;
    context.device->productId = 2;
    context.device->model = 83;
    std::atomic<bool> matched{false};
    std::thread matcher;
    {
        // This write lock stands for an insert in progress; matchProduct has to block on its read
        // lock.
        QWriteLocker inserting(&ProductInfo::dataLock());
        started = false;
        matcher = std::thread([&] {
            started = true;
            matched = fakeFactory().matchProduct(&context);
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
        QThread::msleep(100);
        // Still false after 100 ms, so matching has not finished while the lock is held.
        EXPECT_FALSE(matched.load());
    }
    matcher.join();
    // Once the lock is released, the matcher finds a 1/2/83 entry among the loaded products.
    EXPECT_TRUE(matched.load());
}

// ---------------------------------------------------------------------------------------------
// Matching

struct MatchCase {
    // The label also names the generated test, with every character that is not a letter or digit
    // turned into '_'.
    const char* label;
    // The only identification entry of the product under test.
    DeviceIdentification entry;
    // The product's deviceCreateMode. The rows show that 1 lets an unread model, or an entry
    // without a model, match anyway.
    int createMode;
    // The hardware: HID ids and usage page, model, product name, service uuid.
    int vid, pid, usagePage, model;
    const char* name;
    const char* serviceUuid;
    bool identifies;     // matchIdentification
    bool matches;        // matchProduct
    const char* message; // the step-3 detection message; "" for none
    int modelAfter;      // the hardware model after matchProduct
    bool anyBleMatch;    // anyProductMatches(name, serviceUuid)
};

// kUnread is the hardware's marker for a model not read yet; kNoModel is an entry's marker for
// having no model.
constexpr int kUnread = DeviceHardwareInfo::NoModelRead;
constexpr int kNoModel = DeviceIdentification::NoModel;

// Rows worth noting: usage page 0 is a wildcard for matchProduct but not for matchIdentification,
// while a negative usage page is a wildcard for both. Ignore entries take any HID device, write
// their model into the record and leave no message. Bluetooth LE rows never identify a HID entry;
// their short uuid "0000FFF1" has to match the braced long form ignoring case, and
// anyProductMatches still holds when the model is unread.
const MatchCase kMatchCases[] = {
    {"exact HID entry", hidEntry(0x1234, 0x5678, 0xFF00, 83), 0, 0x1234, 0x5678, 0xFF00, 83, "Pen",
     "", true, true, "设备匹配上产品 : Row, model : 83", 83, false},
    {"other vendor", hidEntry(0x1234, 0x5678, 0xFF00, 83), 0, 0x1235, 0x5678, 0xFF00, 83, "Pen", "",
     false, false, "", 83, false},
    {"other usage page", hidEntry(0x1234, 0x5678, 0xFF00, 83), 0, 0x1234, 0x5678, 0x000C, 83, "Pen",
     "", false, false, "", 83, false},
    {"usage page 0 is a wildcard for matching only", hidEntry(0x1234, 0x5678, 0, 83), 0, 0x1234,
     0x5678, 0x000C, 83, "Pen", "", false, true, "设备匹配上产品 : Row, model : 83", 83, false},
    {"negative usage page is a wildcard for both", hidEntry(0x1234, 0x5678, -1, 83), 0, 0x1234,
     0x5678, 0x000C, 83, "Pen", "", true, true, "设备匹配上产品 : Row, model : 83", 83, false},
    {"model not read yet", hidEntry(0x1234, 0x5678, -1, 83), 0, 0x1234, 0x5678, 1, kUnread, "Pen",
     "", true, false, "", kUnread, false},
    {"model not read yet, created at once", hidEntry(0x1234, 0x5678, -1, 83), 1, 0x1234, 0x5678, 1,
     kUnread, "Pen", "", true, true, "设备匹配上产品 : Row, model : 9999999", kUnread, false},
    {"entry without model", hidEntry(0x1234, 0x5678, -1, kNoModel), 0, 0x1234, 0x5678, 1, 83, "Pen",
     "", true, false, "", 83, false},
    {"entry without model, created at once", hidEntry(0x1234, 0x5678, -1, kNoModel), 1, 0x1234,
     0x5678, 1, 83, "Pen", "", true, true, "设备匹配上产品 : Row, model : 83", 83, false},
    {"other model", hidEntry(0x1234, 0x5678, -1, 83), 0, 0x1234, 0x5678, 1, 84, "Pen", "", true,
     false, "", 84, false},
    {"negative model takes any read model", hidEntry(0x1234, 0x5678, -1, -1), 0, 0x1234, 0x5678, 1,
     84, "Pen", "", true, true, "model没有匹配，最终使用通用产品", 84, false},
    {"entry name holds the product name ignoring case", hidEntry(0x1234, 0x5678, -1, 83, "Big PEN"),
     0, 0x1234, 0x5678, 1, 83, "pen", "", true, true, "设备匹配上产品 : Row, model : 83", 83,
     false},
    {"entry name without the product name", hidEntry(0x1234, 0x5678, -1, 83, "Mouse"), 0, 0x1234,
     0x5678, 1, 83, "Pen", "", true, false, "", 83, false},
    {"ignore takes any HID device and its model", hidEntry(0x9999, 0x9999, 0xFF00, 5, "", true), 0,
     0x1234, 0x5678, 1, 83, "Pen", "", true, true, "", 5, false},
    {"ignore with an unread model", hidEntry(0x9999, 0x9999, 0xFF00, 5, "", true), 0, 0x1234,
     0x5678, 1, kUnread, "Pen", "", true, true, "", 5, false},
    {"Bluetooth LE uuid", bleEntry("0000FFF1", -1, "Pen"), 0, 0, 0, 0, 83, "pen",
     "{0000fff1-0000-1000-8000-00805f9b34fb}", false, true, "", 83, true},
    {"Bluetooth LE, other uuid", bleEntry("0000FFF2", -1, "Pen"), 0, 0, 0, 0, 83, "pen",
     "{0000fff1-0000-1000-8000-00805f9b34fb}", false, false, "", 83, false},
    {"Bluetooth LE, model not read yet", bleEntry("0000FFF1", -1, "Pen"), 0, 0, 0, 0, kUnread,
     "pen", "{0000fff1-0000-1000-8000-00805f9b34fb}", false, false, "", kUnread, true},
};

class MatchTableTest : public ::testing::TestWithParam<MatchCase> {
protected:
    // Detection messages are keyed by the hardware key, which is the same in every row, so they
    // are cleared on both sides of each row.
    void SetUp() override { clearRunEnv(); }
    void TearDown() override {
        fakeFactory().setProducts({});
        clearRunEnv();
    }
};

TEST_P(MatchTableTest, IdentifiesMatchesAndRecords) {
    const MatchCase& c = GetParam();
    std::vector<ProductInfo> list;
    // The product is always named "Row", which is why every expected message contains that name.
    list.push_back(product("Row", {c.entry}, c.createMode));
    fakeFactory().setProducts(std::move(list));
    IDeviceFactory& factory = fakeFactory();

    // HidEntry narrows the ints to unsigned short as hidapi stores them. The Bluetooth rows pass
    // zeros.
    const hid_device_info entry = HidEntry{c.vid, c.pid, c.usagePage}.info();
    EXPECT_EQ(factory.matchIdentification(&entry), c.identifies);

    std::unique_ptr<DeviceContext> context(newContext());
    DeviceHardwareInfo* hw = context->device;
    hw->vendorId = c.vid;
    hw->productId = c.pid;
    hw->usagePage = c.usagePage;
    hw->model = c.model;
    hw->name = QString::fromUtf8(c.name);
    hw->serviceUuid = QString::fromUtf8(c.serviceUuid);

    EXPECT_EQ(factory.matchProduct(context.get()), c.matches);
    // On a match, product, productInfo and deviceIdent all point into the factory's own list; on a
    // miss all three stay null.
    if (c.matches) {
        ASSERT_NE(context->product, nullptr);
        EXPECT_EQ(context->product, &fakeFactory().products[0]);
        EXPECT_EQ(context->productInfo, context->product);
        EXPECT_EQ(context->deviceIdent, &fakeFactory().products[0].identifications[0]);
    } else {
        EXPECT_EQ(context->product, nullptr);
        EXPECT_EQ(context->productInfo, nullptr);
        EXPECT_EQ(context->deviceIdent, nullptr);
    }
    EXPECT_EQ(hw->model, c.modelAfter);

    // The messages are looked up under the key that newContext registered.
    const QList<DeviceMessage> messages = messagesOf(hw->key);
    // An empty message in the row means no message is expected at all.
    if (*c.message) {
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(messages[0].flag);
        // Each match message is recorded with its flag set and as step 3.
        EXPECT_EQ(messages[0].step, 3);
    } else {
        EXPECT_TRUE(messages.isEmpty());
    }

    // anyProductMatches is static and looks only at the name and service uuid, so it can hold even
    // when matchProduct fails.
    EXPECT_EQ(IDeviceFactory::anyProductMatches(hw->name, hw->serviceUuid), c.anyBleMatch);
}

INSTANTIATE_TEST_SUITE_P(Entries, MatchTableTest, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                             std::string name;
                             // gtest names allow only letters, digits and '_', e.g. "other vendor"
                             // becomes "other_vendor". The labels must stay distinct after this
                             // mapping.
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(uchar(*p)) ? *p : '_';
                             return name;
                         });

// The product name goes into the message verbatim, so the %1 %2 %3 in it are not filled with other
// values.
TEST_F(MatchTableTest, PlaceholdersInTheProductNameStayAsTheyAre) {
    std::vector<ProductInfo> list;
    list.push_back(product("Pen %1 %2 %3", {hidEntry(0x1234, 0x5678, -1, 83)}));
    fakeFactory().setProducts(std::move(list));
    std::unique_ptr<DeviceContext> context(newContext());
    context->device->vendorId = 0x1234;
    context->device->productId = 0x5678;
    context->device->model = 83;
    ASSERT_TRUE(fakeFactory().matchProduct(context.get()));
    const QList<DeviceMessage> messages = messagesOf(context->device->key);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("设备匹配上产品 : Pen %1 %2 %3, model : 83"));
}

// First's entry with model 7 does not fit, but its second entry does, so index 1 of First wins
// over Second's identical entry.
TEST(MatchProduct, FirstFittingEntryOfTheFirstFittingProductWins) {
    std::vector<ProductInfo> list;
    list.push_back(product("First", {hidEntry(1, 2, -1, 7), hidEntry(1, 2, -1, 83)}));
    list.push_back(product("Second", {hidEntry(1, 2, -1, 83)}));
    fakeFactory().setProducts(std::move(list));

    std::unique_ptr<DeviceContext> context(newContext());
    context->device->vendorId = 1;
    context->device->productId = 2;
    context->device->model = 83;
    ASSERT_TRUE(fakeFactory().matchProduct(context.get()));
    EXPECT_EQ(context->product, &fakeFactory().products[0]);
    EXPECT_EQ(context->deviceIdent, &fakeFactory().products[0].identifications[1]);

    DeviceContext bare;
    // A context without a hardware record, or no context at all, never matches.
    EXPECT_FALSE(fakeFactory().matchProduct(&bare)) << "no hardware record";
    EXPECT_FALSE(fakeFactory().matchProduct(nullptr));
    // A plain TEST has no fixture teardown, so it resets the shared factory and run environment
    // itself.
    fakeFactory().setProducts({});
    clearRunEnv();
}

TEST(MatchProduct, BluetoothNameLookupFindsTheUuid) {
    std::vector<ProductInfo> list;
    // Only the Bluetooth entry carries a uuid. Its name "Pen" is found inside "My PEN 2" ignoring
    // case, so that entry's uuid "fff1" is returned; "Mouse" gives an empty string.
    list.push_back(product("Ble", {hidEntry(1, 2, -1, 1), bleEntry("fff1", -1, "Pen")}));
    fakeFactory().setProducts(std::move(list));

    WinRtBleDevice device;
    device.deviceName = QStringLiteral("My PEN 2");
    EXPECT_EQ(fakeFactory().findModelByName(device), QStringLiteral("fff1"));
    device.deviceName = QStringLiteral("Mouse");
    EXPECT_EQ(fakeFactory().findModelByName(device), QString());
    fakeFactory().setProducts({});
}

// ---------------------------------------------------------------------------------------------
// Listener choice and description

TEST(CreateListener, BluetoothGamingMouseOrHid) {
    // A zero product id picks the Bluetooth LE listener even for a gaming mouse. Nonzero ids pick
    // the game listener for a gaming mouse and the HID listener otherwise.
    struct Case {
        int vid, pid;
        bool gaming;
        const char* expected;
    } cases[] = {
        {0, 0, false, "WinRtBleListener"},
        {0x046D, 0, true, "WinRtBleListener"},
        {0x046D, 0x00BA, true, "GameDevListener"},
        {0x046D, 0x00BA, false, "HidDeviceListener"},
    };
    for (const Case& c : cases) {
        DeviceContext context;
        context.device = new DeviceHardwareInfo;
        context.device->vendorId = c.vid;
        context.device->productId = c.pid;
        context.device->setGamingMouse(c.gaming);
        context.listener = fakeFactory().createListener(&context);
        ASSERT_NE(context.listener, nullptr);
        // The listener type is checked through its Qt class name, so each listener class needs its
        // own meta object.
        EXPECT_STREQ(context.listener->metaObject()->className(), c.expected);
        // Each listener keeps a pointer back to the context it was made for.
        EXPECT_EQ(context.listener->context(), &context);
    }
    DeviceContext bare;
    // A context without a hardware record gets no listener.
    EXPECT_EQ(fakeFactory().createListener(&bare), nullptr);
    // Runs the deferred deletions queued during this test, so the objects queued for deletion are
    // gone before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Dump, NamesTheFactoryAndNumbersItsProducts) {
    std::vector<ProductInfo> list;
    list.push_back(product("Pen", {hidEntry(0x1234, 0x5678, 0xFF00, 83)}));
    list.push_back(product("Ble", {bleEntry("fff1", -1, "B")}, 1));
    fakeFactory().setProducts(std::move(list));

    QFile golden(testsupport::sourceDir() + "/tests/App/device/golden/factory_dump.md");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << qPrintable(golden.fileName());
    // The dump is compared with a golden file in the source tree, so any change to its format or
    // to these two products needs that file updated.
    const QString dump = fakeFactory().dump();
    EXPECT_EQ(dump, QString::fromUtf8(golden.readAll()));
    fakeFactory().setProducts({});
}

} // namespace
