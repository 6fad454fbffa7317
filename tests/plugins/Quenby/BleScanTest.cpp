/*
 * Runs BlueToothHelper::scanBleDevices against a scripted FakeBlePlatform and checks what a
 * BleRecorder collected. Each ScanCase row scripts the platform, picks which filters to install,
 * and lists the onNewBleDevice codes expected in order, the log lines that must appear with their
 * type and the texts that must not; the parameterised test runs every row and also demands exactly
 * one finish. The BleScanRecord tests look deeper into one scan: report messages, the record
 * findRecord keeps, the uuids the service filter is offered and notifications after the scan. The
 * last test builds a BluezObjectTree directly and checks the ids it gives paired LE devices.
 */
#include "BleRecorder.h"
#include "BleUuids.h"
#include "BlueToothHelper.h"
#include "bluez/BluezObjectTree.h"
#include "fake/FakeScript.h"

#include <gtest/gtest.h>

using namespace fakeble;

namespace {

// Property flags handed to characteristic(); rows OR them to make one characteristic both writable
// and notifying.
constexpr int kWrite = BleGattCharacteristic::Write;
constexpr int kNotify = 0x10;

// Which predicates applyFilters installs: Unset installs none, and each other value sets a device
// and a service predicate that always give the answer its name says.
enum class Filters { Unset, AcceptAll, RejectDevices, RejectServices };

// One table row; name also becomes the gtest test name, so it must be unique and made of letters,
// digits and underscores.
struct ScanCase {
    const char* name;
    std::function<void(FakeBlePlatform&)> script;
    Filters filters;
    std::vector<int> codes;                    ///< onNewBleDevice codes in order
    std::vector<std::pair<int, QString>> logs; ///< lines that must appear
    QStringList absent;                        ///< texts that must not appear
};

// Ids the tests expect for the two fake addresses: kAdapter followed by the address text, as the
// log lines print them.
const QString kId1 = kAdapter + "11:22:33:44:55:66";
const QString kId2 = kAdapter + "11:22:33:44:55:77";

// A device named Pointer with one kMatched service holding one writable, notifying characteristic;
// only OnlyDisconnected passes connected = false.
std::shared_ptr<FakeBleDevice> matchedDevice(const QString& address, bool connected = true) {
    return device(address, "Pointer", connected,
                  {service(kMatched, {characteristic("{0000fff1-0000-1000-8000-00805f9b34fb}",
                                                     kWrite | kNotify)})});
}

// The rows cover no adapter, an empty list, devices not connected, filters never set, each filter
// rejecting, the data and firmware services, service and uuid edge cases, entries that fail, and a
// device list query that throws, which must log one type-1 line and report nothing.
std::vector<ScanCase> scanCases() {
    // Shared text: OnlyDisconnected and FiltersUnset require it as a type-1 line, while NoAdapter,
    // NoEntries, ServiceFilterRejects and DataAndFirmwareServicesOnly list it as absent.
    const QString noneMatched = "No BLE device connected or matched";
    return {
        {"NoAdapter",
         [](FakeBlePlatform& p) { p.setAdapter(false); },
         Filters::AcceptAll,
         {},
         {{2, "BlueToothHelper BLE Device Scan Start"}, {2, "No Bluetooth adapter found."}},
         {"BlueToothHelper find BluetoothAdapter", noneMatched}},
        {"NoEntries",
         [](FakeBlePlatform&) {},
         Filters::AcceptAll,
         {},
         {{2, "BlueToothHelper find BluetoothAdapter"}, {2, "No Connected devices found."}},
         {noneMatched}},
        {"OnlyDisconnected",
         [](FakeBlePlatform& p) {
             // Both devices are listed but not connected, so neither gets a Connected BLE Id line
             // and the scan ends with the type-1 noneMatched line.
             p.addDevice(matchedDevice("11:22:33:44:55:66", false));
             p.addDevice(matchedDevice("11:22:33:44:55:77", false));
         },
         Filters::AcceptAll,
         {},
         {{1, noneMatched}},
         {"Connected BLE Id - " + kId1}},
        {"FiltersUnset",
         [](FakeBlePlatform& p) { p.addDevice(matchedDevice("11:22:33:44:55:66")); },
         Filters::Unset,
         {},
         {{2, "Connected BLE Id - " + kId1 + ", address11:22:33:44:55:66,name Pointer"},
          {2, "Ignore - Device id: " + kId1 + ",name Pointer"},
          {1, noneMatched}},
         {}},
        {"DeviceFilterRejects",
         [](FakeBlePlatform& p) { p.addDevice(matchedDevice("11:22:33:44:55:66")); },
         Filters::RejectDevices,
         {},
         {{2, "Ignore - Device id: " + kId1 + ",name Pointer"}},
         {}},
        {"ServiceFilterRejects",
         [](FakeBlePlatform& p) { p.addDevice(matchedDevice("11:22:33:44:55:66")); },
         Filters::RejectServices,
         {},
         {{2, "Ignore - Service UUID: " + kMatched}},
         {noneMatched}},
        {"DataAndFirmwareServicesOnly",
         [](FakeBlePlatform& p) {
             // Only the data and firmware services: both are entered and logged with their
             // characteristic counts and notifications are turned on, yet no device is reported,
             // no Match line is written for the firmware service and noneMatched never appears.
             p.addDevice(device("11:22:33:44:55:66", "Pointer", true,
                                {service(BleUuids::dataService(),
                                         {characteristic(BleUuids::dataNotify(), kNotify)}),
                                 service(BleUuids::otaService(),
                                         {characteristic(BleUuids::otaWrite(), kWrite),
                                          characteristic(BleUuids::otaNotify(), kNotify)})}));
         },
         Filters::AcceptAll,
         {},
         {{2, "start seltra BLE ServiceId - " + BleUuids::dataService() +
                  ", Service Characteristics Count: 1"},
          {2, BleUuids::dataService() + " Characteristic " + BleUuids::dataNotify()},
          {2, "start upgrade BLE ServiceId - " + BleUuids::otaService() +
                  ", Service Characteristics Count: 2"},
          {2, "Notification enabled for characteristic"}},
         {noneMatched, "Match - Service UUID: " + BleUuids::otaService()}},
        {"ServiceWithoutCharacteristics",
         [](FakeBlePlatform& p) {
             // A kept service with no characteristics is reported once with code 1 and never
             // reaches the success line.
             p.addDevice(device("11:22:33:44:55:66", "Pointer", true, {service(kMatched, {})}));
         },
         Filters::AcceptAll,
         {1},
         {{2, "Match - Service UUID: " + kMatched},
          {2, "BLE ServiceId - " + kMatched + ", Service Characteristics Count: 0"}},
         {"Succeeded to create BLE Service (" + kId1 + ")"}},
        {"TwoAcceptedServices",
         [](FakeBlePlatform& p) {
             // Two accepted services give two reports, both code 0, and one success line of type 0
             // for the device id.
             p.addDevice(device("11:22:33:44:55:66", "Pointer", true,
                                {service(kMatched, {characteristic(kMatched, kWrite)}),
                                 service(kOther, {characteristic(kOther, kWrite)})}));
         },
         Filters::AcceptAll,
         {0, 0},
         {{0, "Succeeded to create BLE Service (" + kId1 + ")"}},
         {}},
        {"UpperCaseUuids",
         [](FakeBlePlatform& p) {
             // The uuids are upper case, but the expected lines use the lower-case forms, so the
             // helper must lower them before matching and logging.
             p.addDevice(device("11:22:33:44:55:66", "Pointer", true,
                                {service(BleUuids::otaService().toUpper(),
                                         {characteristic(BleUuids::otaWrite().toUpper(), kWrite)}),
                                 service(kMatched.toUpper(), {characteristic(kMatched, kWrite)})}));
         },
         Filters::AcceptAll,
         {0},
         {{2, "start upgrade BLE ServiceId - " + BleUuids::otaService() +
                  ", Service Characteristics Count: 1"},
          {2, "Match - Service UUID: " + kMatched}},
         {}},
        {"FailedConfigurationWrite",
         [](FakeBlePlatform& p) {
             // With the third argument given, the row expects the failed-enable line instead of
             // the success line, while the device is still reported with code 0.
             p.addDevice(device("11:22:33:44:55:66", "Pointer", true,
                                {service(kMatched, {characteristic(kMatched, kWrite, 3)})}));
         },
         Filters::AcceptAll,
         {0},
         {{2, "Failed to enable notification for characteristicc"}},
         {"Notification enabled for characteristic"}},
        {"FailingEntryIsSkipped",
         [](FakeBlePlatform& p) {
             // The first device throws from services(); its failure is logged with type 1 and the
             // scan still reports the second device with code 0 and logs its success.
             auto broken = matchedDevice("11:22:33:44:55:66");
             broken->setFailServices(true);
             p.addDevice(broken);
             p.addDevice(matchedDevice("11:22:33:44:55:77"));
         },
         Filters::AcceptAll,
         {0},
         {{1, "Exception to connect BLE device (" + kId1 + ")"},
          {0, "Succeeded to create BLE Service (" + kId2 + ")"}},
         {}},
        {"FailingOpenIsSkipped",
         [](FakeBlePlatform& p) {
             auto broken = matchedDevice("11:22:33:44:55:66");
             // The same, with openDevice throwing for the first device.
             broken->setFailOpen(true);
             p.addDevice(broken);
             p.addDevice(matchedDevice("11:22:33:44:55:77"));
         },
         Filters::AcceptAll,
         {0},
         {{1, "Exception to connect BLE device (" + kId1 + ")"}},
         {}},
        {"FailingDeviceList",
         [](FakeBlePlatform& p) { p.setFailList(true); },
         Filters::AcceptAll,
         {},
         {{1, "Exception in bluetooth device scan"}},
         {}},
    };
}

// Leaves the filters untouched for Unset, which the FiltersUnset row expects to end in an Ignore
// line for the device.
void applyFilters(BlueToothHelper& helper, Filters filters) {
    auto yes = [](const WinRtBleDevice&) { return true; };
    auto no = [](const WinRtBleDevice&) { return false; };
    auto yesService = [](const WinRtBleDevice&, const QString&) { return true; };
    auto noService = [](const WinRtBleDevice&, const QString&) { return false; };
    switch (filters) {
    case Filters::Unset:
        break;
    case Filters::AcceptAll:
        helper.setFilters(yes, yesService);
        break;
    case Filters::RejectDevices:
        helper.setFilters(no, yesService);
        break;
    case Filters::RejectServices:
        helper.setFilters(yes, noService);
        break;
    }
}

class BleScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BleScan, ReportsAndLogsAsExpectedAndFinishesOnce) {
    const ScanCase& c = GetParam();
    auto platform = std::make_shared<FakeBlePlatform>();
    // The script runs before the helper exists, so the helper only ever sees the finished set-up.
    c.script(*platform);
    BlueToothHelper helper(platform);
    // The recorder attaches before filters and scan, so no report of the scan is missed.
    BleRecorder recorder(&helper);
    applyFilters(helper, c.filters);

    helper.scanBleDevices();
    // Results are awaited through the finish signal, not taken as done when scanBleDevices
    // returns.
    ASSERT_TRUE(recorder.waitFinishes(1));
    // Let a stray second finish show up, if there were one.
    testsupport::waitUntil([] { return false; }, 50);

    // A second finish would make this list two long and fail.
    EXPECT_EQ(recorder.finishes(), QStringList{"Bluetooth Scan Finished"});
    // Codes are compared in report order, so both count and order must match the row.
    std::vector<int> codes;
    for (const auto& found : recorder.newDevices())
        codes.push_back(found.code);
    EXPECT_EQ(codes, c.codes);
    // Required lines match on type and text; absent texts are checked against lines of any type.
    for (const auto& line : c.logs)
        EXPECT_TRUE(recorder.hasLog(line.first, line.second))
            << "missing (" << line.first << ") " << line.second.toStdString();
    for (const QString& text : c.absent)
        EXPECT_FALSE(recorder.hasLogText(text)) << "unexpected " << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BleScan, ::testing::ValuesIn(scanCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A kept service without characteristics: the report carries the exact message and the service
// uuid, and no record is stored for the id.
TEST(BleScanRecord, KeptServiceWithoutCharacteristicsIsReportedWithExactTextAndNotEntered) {
    auto platform = std::make_shared<FakeBlePlatform>();
    platform->addDevice(device("11:22:33:44:55:66", "Pointer", true, {service(kMatched, {})}));
    BlueToothHelper helper(platform);
    BleRecorder recorder(&helper);
    applyFilters(helper, Filters::AcceptAll);
    helper.scanBleDevices();
    ASSERT_TRUE(recorder.waitFinishes(1));

    ASSERT_EQ(recorder.newDevices().size(), 1u);
    const auto found = recorder.newDevices().front();
    EXPECT_EQ(found.message, " " + kId1 + " Service " + kMatched +
                                 " is found, but characteristic is kept by other application !!! ");
    EXPECT_EQ(found.device.serviceUuid, kMatched);
    EXPECT_EQ(helper.findRecord(kId1), nullptr);
}

// With two accepted services both are reported in order, but the stored record holds only the
// second service and its one characteristic; the filter is asked once per service, in order.
TEST(BleScanRecord, SecondAcceptedServiceIsTheOneRecordedAndWrittenTo) {
    auto first = characteristic(kMatched, kWrite);
    auto second = characteristic(kOther, kWrite);
    auto platform = std::make_shared<FakeBlePlatform>();
    platform->addDevice(device("11:22:33:44:55:66", "Pointer", true,
                               {service(kMatched, {first}), service(kOther, {second})}));
    BlueToothHelper helper(platform);
    BleRecorder recorder(&helper);
    QStringList offered;
    helper.setFilters([](const WinRtBleDevice&) { return true; },
                      [&offered](const WinRtBleDevice&, const QString& uuid) {
                          offered << uuid;
                          return true;
                      });
    helper.scanBleDevices();
    ASSERT_TRUE(recorder.waitFinishes(1));

    const auto found = recorder.newDevices();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].device.serviceUuid, kMatched);
    EXPECT_EQ(found[1].device.serviceUuid, kOther);
    const auto record = helper.findRecord(kId1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->device.serviceUuid, kOther);
    EXPECT_EQ(record->device.getAddress(), "11:22:33:44:55:66");
    ASSERT_EQ(record->characteristics.size(), 1);
    // Compares pointers: the record must hold the very object the device was built with.
    EXPECT_EQ(record->characteristics.front(), second);
    EXPECT_EQ(offered, (QStringList{kMatched, kOther}));
}

// An upper-case service uuid reaches the service filter once, already in lower case, and the
// device is then reported once.
TEST(BleScanRecord, UpperCaseServiceReachesTheFilterInLowerCase) {
    auto platform = std::make_shared<FakeBlePlatform>();
    platform->addDevice(device("11:22:33:44:55:66", "Pointer", true,
                               {service(kMatched.toUpper(), {characteristic(kMatched, kWrite)})}));
    BlueToothHelper helper(platform);
    BleRecorder recorder(&helper);
    QStringList offered;
    helper.setFilters([](const WinRtBleDevice&) { return true; },
                      [&offered](const WinRtBleDevice&, const QString& uuid) {
                          offered << uuid;
                          return uuid == kMatched;
                      });
    helper.scanBleDevices();
    ASSERT_TRUE(recorder.waitFinishes(1));
    EXPECT_EQ(offered, QStringList{kMatched});
    EXPECT_EQ(recorder.newDevices().size(), 1u);
}

// Even when the configuration write fails, the value handler stays subscribed: a notification sent
// after the scan still reaches onReceiveBleData.
TEST(BleScanRecord, FailedConfigurationWriteKeepsTheSubscription) {
    auto notifying = characteristic(kMatched, kNotify, 3);
    auto platform = std::make_shared<FakeBlePlatform>();
    platform->addDevice(
        device("11:22:33:44:55:66", "Pointer", true, {service(kMatched, {notifying})}));
    BlueToothHelper helper(platform);
    BleRecorder recorder(&helper);
    applyFilters(helper, Filters::AcceptAll);
    helper.scanBleDevices();
    ASSERT_TRUE(recorder.waitFinishes(1));

    // notify runs the handlers on this thread and the check follows at once, so the data must be
    // emitted before notify returns.
    notifying->notify(QByteArray("\x01\x02", 2));
    ASSERT_EQ(recorder.data().size(), 1u);
    EXPECT_EQ(recorder.data().front().bytes, QByteArray("\x01\x02", 2));
}

// Data and firmware services are set up without any report or record: the data characteristic gets
// one handler and its last descriptor exactly one write of the two bytes shown.
TEST(BleScanRecord, DataAndFirmwareServicesTurnNotificationsOnWithoutReporting) {
    auto dataNotify = characteristic(BleUuids::dataNotify(), kNotify);
    auto otaWrite = characteristic(BleUuids::otaWrite(), kWrite);
    auto platform = std::make_shared<FakeBlePlatform>();
    platform->addDevice(device("11:22:33:44:55:66", "Pointer", true,
                               {service(BleUuids::dataService(), {dataNotify}),
                                service(BleUuids::otaService(), {otaWrite})}));
    BlueToothHelper helper(platform);
    BleRecorder recorder(&helper);
    applyFilters(helper, Filters::AcceptAll);
    helper.scanBleDevices();
    ASSERT_TRUE(recorder.waitFinishes(1));

    EXPECT_TRUE(recorder.newDevices().empty());
    EXPECT_EQ(helper.findRecord(kId1), nullptr);
    EXPECT_EQ(dataNotify->handlerCount(), 1);
    const auto cccd =
        std::static_pointer_cast<FakeGattDescriptor>(dataNotify->descriptors().last());
    EXPECT_EQ(cccd->writes(), QVector<QByteArray>{QByteArray("\x01\x00", 2)});
}

// The host keys devices by the text after the last "-" of the id.
TEST(BluezObjectTree, PairedLowEnergyDevicesGetIdsEndingInTheirAddress) {
    // Of three devices only the paired one with a random address type comes back; one paired
    // device has a public address and a class, the other is not paired.
    BluezObjectTree tree;
    tree.add("/org/bluez/hci0", BluezObjectTree::AdapterInterface,
             {{"Address", "AA:BB:CC:DD:EE:FF"}});
    tree.add("/org/bluez/hci0/dev_11_22_33_44_55_66", BluezObjectTree::DeviceInterface,
             {{"Address", "11:22:33:44:55:66"},
              {"Paired", true},
              {"AddressType", "random"},
              {"Alias", "Pointer"}});
    tree.add("/org/bluez/hci0/dev_22_22_33_44_55_66", BluezObjectTree::DeviceInterface,
             {{"Address", "22:22:33:44:55:66"},
              {"Paired", true},
              {"AddressType", "public"},
              {"Class", 0x240404},
              {"Name", "Headset"}});
    tree.add("/org/bluez/hci0/dev_33_22_33_44_55_66", BluezObjectTree::DeviceInterface,
             {{"Address", "33:22:33:44:55:66"}, {"Paired", false}, {"AddressType", "random"}});

    const QVector<BleDeviceEntry> entries = tree.pairedLeDevices();
    ASSERT_EQ(entries.size(), 1);
    // The id joins a prefix, the adapter address in lower case, a dash and the device address as
    // stored, e.g. aa:bb:cc:dd:ee:ff-11:22:33:44:55:66.
    EXPECT_EQ(entries[0].id, "BluetoothLE#BluetoothLEaa:bb:cc:dd:ee:ff-11:22:33:44:55:66");
    EXPECT_EQ(entries[0].name, "Pointer");
    WinRtBleDevice device;
    device.deviceId = entries[0].id;
    EXPECT_EQ(device.getAddress(), "11:22:33:44:55:66");
    EXPECT_EQ(tree.pathOf(entries[0].id), "/org/bluez/hci0/dev_11_22_33_44_55_66");
    // A path below a device, such as one of its services, gives an empty address.
    EXPECT_EQ(BluezObjectTree::addressFromPath("/org/bluez/hci0/dev_11_22_33_44_55_66/service0012"),
              QString());
}

} // namespace
