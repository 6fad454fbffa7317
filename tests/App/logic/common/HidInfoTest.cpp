/*
 * Tests DeviceHardwareInfo, the record for one HID interface or Bluetooth device, and the
 * HidHelper singleton that opens such records. Records are built from a hid_device_info entry,
 * from a WinRtBleDevice, or field by field, and the tests read back the key, the text form, the
 * battery bands, the status and Bluetooth detection. Tests that open devices first create a
 * FakeHidBackend, add entries to it or mark paths as denied or refused, and afterwards read its
 * open counts per path. Log warnings are read through LogCapture, which is cleared before
 * counting. The last test checks the file that RunEnv::dumpHid writes.
 */
#include "support/FakeHidBackend.h"

#include "RunEnv.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/HidHelper.h"
#include "support/LogCapture.h"
#include "util/AppHelper.h"

#include <QFile>

#include <QString>
#include <QTextStream>

#include <gtest/gtest.h>

#include <memory>

using hidtest::FakeEntry;
using hidtest::FakeHidBackend;

namespace {

// Fills only the four fields the key uses. The string pointers are borrowed from the caller's
// literals, hence the const_cast, so the entry must not outlive them.
hid_device_info entryOf(const wchar_t* manufacturer, const wchar_t* product, int pid, int vid) {
    hid_device_info entry{};
    entry.manufacturer_string = const_cast<wchar_t*>(manufacturer);
    entry.product_string = const_cast<wchar_t*>(product);
    entry.product_id = static_cast<unsigned short>(pid);
    entry.vendor_id = static_cast<unsigned short>(vid);
    return entry;
}

// The key joins manufacturer, product, product id and vendor id in that order, with the ids in
// decimal: 0x00BA is 186 and 0x046D is 1133. Null strings join as empty, just like empty strings,
// so both give "--186-1133".
TEST(HidInfoTest, KeyJoinsManufacturerProductAndDecimalIds) {
    struct Case {
        const wchar_t* manufacturer;
        const wchar_t* product;
        int pid;
        int vid;
        const char* key;
    } cases[] = {
        {L"Acme", L"Pointer", 0x00BA, 0x046D, "Acme-Pointer-186-1133"},
        {L"", L"", 0x00BA, 0x046D, "--186-1133"},
        {nullptr, nullptr, 0x00BA, 0x046D, "--186-1133"},
        {L"Acme", L"Pen", 0x0001, 0xFFFF, "Acme-Pen-1-65535"},
    };
    for (const Case& c : cases) {
        const hid_device_info entry = entryOf(c.manufacturer, c.product, c.pid, c.vid);
        EXPECT_EQ(DeviceHardwareInfo(&entry).key, QString::fromLatin1(c.key));
    }
}

// A null entry gives an empty record whose name is empty but not null, with model NoModelRead.
// Opening it fails without reaching the backend, which counts zero opens for the empty path.
TEST(HidInfoTest, NullEntryGivesEmptyRecordThatDoesNotOpen) {
    FakeHidBackend backend;
    DeviceHardwareInfo info(static_cast<const hid_device_info*>(nullptr));
    EXPECT_TRUE(info.isEmpty());
    EXPECT_FALSE(info.name.isNull());
    EXPECT_EQ(info.model, DeviceHardwareInfo::NoModelRead);
    EXPECT_EQ(info.status, (DeiveStatus{-1, -1, 1}));
    EXPECT_FALSE(HidHelper::instance().openDevice(info));
    EXPECT_EQ(info.handle, nullptr);
    EXPECT_EQ(backend.opens(""), 0);
}

TEST(HidInfoTest, ADeviceTheUserMayNotOpenIsNamedOnceWithItsIdsAndTheRule) {
    FakeHidBackend backend;
    // denyOpen makes the backend report a permission refusal for hidraw7; refuseOpen makes hidraw8
    // fail in another way.
    backend.denyOpen("/dev/hidraw7");
    backend.refuseOpen("/dev/hidraw8");
    testsupport::LogCapture::instance().clear();
    DeviceHardwareInfo denied;
    denied.path = QStringLiteral("/dev/hidraw7");
    denied.vendorId = 0x046D;
    denied.productId = 0x00BA;
    // A copy of denied with only the path changed, so the two records differ only in the kind of
    // failure.
    DeviceHardwareInfo broken = denied;
    broken.path = QStringLiteral("/dev/hidraw8");
    // Eight attempts each: the permission warning must appear once for the device, while every
    // open still reaches the backend.
    for (int attempt = 0; attempt < 8; ++attempt) {
        EXPECT_FALSE(HidHelper::instance().openDevice(denied));
        EXPECT_FALSE(HidHelper::instance().openDevice(broken));
    }
    const QStringList warned =
        testsupport::LogCapture::instance().matching("Permission denied", QsLogging::WarnLevel);
    ASSERT_EQ(warned.size(), 1) << "one line per device, not one per search";
    for (const char* part :
         {"/dev/hidraw7", "046d", "00ba", "70-pelorin.rules", "No device shows?"})
        EXPECT_TRUE(warned.first().contains(QLatin1String(part))) << part;
    EXPECT_FALSE(warned.first().contains("hidraw8"));
    // Only the warning is limited; the backend still sees all eight opens.
    EXPECT_EQ(backend.opens("/dev/hidraw7"), 8);
    // Any other failure keeps its own line.
    EXPECT_EQ(
        testsupport::LogCapture::instance().matching("/dev/hidraw8", QsLogging::WarnLevel).size(),
        8);
}

// A record with ids prints the HID form: vendor id, product id and usage page in four-digit
// lowercase hex, release number, usage and interface in decimal, and each field followed by " ,".
// Once the bleDevice name and UUID are set, toText prints only the key, the BLE name and the
// service UUID.
TEST(HidInfoTest, TextFormsOfHidAndBluetoothRecords) {
    DeviceHardwareInfo hid;
    hid.manufacturer = QStringLiteral("Acme");
    hid.name = QStringLiteral("Pen");
    hid.vendorId = 0x46D;
    hid.productId = 0xBA;
    hid.usagePage = 0xFF00;
    hid.key = QStringLiteral("Acme-Pen-186-1133");
    hid.serialNumber = QStringLiteral("S1");
    hid.path = QStringLiteral("/dev/hidraw3");
    hid.releaseNumber = 256;
    hid.usage = 1;
    hid.interfaceNumber = -1;

    DeviceHardwareInfo hidWithBleName = hid;
    hidWithBleName.bleDevice.deviceName = QStringLiteral("Pen BLE");
    hidWithBleName.bleDevice.serviceUuid = QStringLiteral("{0000fff1}");

    struct Case {
        const DeviceHardwareInfo* info;
        const char* text;
    } cases[] = {
        {&hid, "[Acme - Pen] vendorId : 0x046d ,productId : 0x00ba ,usagePage : 0xff00 ,"
               "key : Acme-Pen-186-1133 ,serialNumber : S1 ,path : /dev/hidraw3 ,"
               "releaseNumber : 256 ,usage : 1 ,interfaceNumber : -1 ,"},
        {&hidWithBleName, "key : Acme-Pen-186-1133 ,name : Pen BLE ,serviceUuid : {0000fff1} ,"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.info->toText(), QString::fromLatin1(c.text));
}

TEST(HidInfoTest, BatteryLevelBands) {
    // Battery percent maps to bands: a negative value gives -1, 0 to 39 gives 0, 40 to 79 gives 1,
    // and 80 to 100 gives 2. The cases sit on each edge.
    const std::pair<int, int> cases[] = {{-5, -1}, {0, 0},  {39, 0}, {40, 1},
                                         {79, 1},  {80, 2}, {100, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(DeviceHardwareInfo::batteryLevel(c.first), c.second) << c.first;
}

// updateStatus compares the two statuses it is given, not one stored in the record. A fresh record
// serves each case, a difference in any one of the three fields counts as a change, and the new
// status is stored either way.
TEST(HidInfoTest, UpdateStatusStoresNewAndReportsADifference) {
    struct Case {
        DeiveStatus oldStatus;
        DeiveStatus newStatus;
        bool changed;
    } cases[] = {
        {{50, 1, 1}, {50, 1, 1}, false},
        {{50, 1, 1}, {51, 1, 1}, true},
        {{50, 1, 1}, {50, 0, 1}, true},
        {{50, 1, 1}, {50, 1, 0}, true},
    };
    for (const Case& c : cases) {
        DeviceHardwareInfo info;
        EXPECT_EQ(info.updateStatus(c.oldStatus, c.newStatus), c.changed);
        EXPECT_EQ(info.currentStatus(), c.newStatus);
    }
    // Only the first field shows in the battery text: {42, 0, 0} prints as "battery : 42 ,".
    EXPECT_EQ(DeviceHardwareInfo::batteryText({42, 0, 0}), QStringLiteral("battery : 42 ,"));
}

// isBluetooth is decided from the ids alone: a zero vendor or product id means Bluetooth, and only
// two non-zero ids mean HID.
TEST(HidInfoTest, BluetoothWhenEitherIdIsZero) {
    struct Case {
        int vid;
        int pid;
        bool bluetooth;
    } cases[] = {{0, 0, true}, {0x46D, 0, true}, {0, 0xBA, true}, {0x46D, 0xBA, false}};
    for (const Case& c : cases) {
        DeviceHardwareInfo info;
        info.vendorId = c.vid;
        info.productId = c.pid;
        EXPECT_EQ(info.isBluetooth(), c.bluetooth) << c.vid << " " << c.pid;
    }
    WinRtBleDevice device;
    device.deviceId = QStringLiteral("BluetoothLE#1-aa:bb:cc:dd:ee:ff");
    device.deviceName = QStringLiteral("Pen");
    // A record built from a WinRtBleDevice takes the trailing colon-separated part of deviceId as
    // its address and leaves the key empty.
    const DeviceHardwareInfo ble(device);
    EXPECT_TRUE(ble.isBluetooth());
    EXPECT_EQ(ble.address, QStringLiteral("aa:bb:cc:dd:ee:ff"));
    EXPECT_TRUE(ble.key.isEmpty());
}

TEST(HidInfoTest, CopyKeepsValuesAndHandle) {
    FakeHidBackend backend;
    backend.addEntry({"/p1", 1, 2, L"M", L"P", L"", 0, 0, 0, 0});
    // Vendor 1, product 2, with -1 for usage page, usage and interface, opens /p1. The key
    // "M-P-2-1" follows the same manufacturer-product-pid-vid order.
    std::unique_ptr<DeviceHardwareInfo> opened(HidHelper::instance().openByIds(1, 2, -1, -1, -1));
    ASSERT_TRUE(opened);
    opened->setSerial(QStringLiteral("kvel01"));
    // The copy holds the same handle value as the opened record and keeps the serial set after
    // opening.
    const DeviceHardwareInfo copy(*opened);
    EXPECT_EQ(copy.handle, opened->handle);
    EXPECT_EQ(copy.serial(), QStringLiteral("kvel01"));
    EXPECT_EQ(copy.key, QStringLiteral("M-P-2-1"));
}

// openByIds takes vendor, product, usage page, usage and interface, and -1 matches anything.
// Entries are tried in the order they were added, so all wildcards give /a, while /other never
// matches its ids. Usage page 0xFF00 skips /a (0x0C) and takes /b. Usage 2 or interface 2 reaches
// /c. Page 0xFF00 with usage 1 and interface 2 fits no entry, because /b has interface 1 and /c
// has usage 2.
TEST(HidInfoTest, OpenByIdsPicksFirstMatchWithWildcards) {
    FakeHidBackend backend;
    // path, vid, pid, manufacturer, product, serial, usage page, usage, interface
    backend.addEntry({"/other", 9, 9, L"M", L"P", L"", 0xFF00, 1, 0, 0});
    backend.addEntry({"/a", 1, 2, L"M", L"P", L"", 0x0C, 1, 0, 0});
    backend.addEntry({"/b", 1, 2, L"M", L"P", L"", 0xFF00, 1, 1, 0});
    backend.addEntry({"/c", 1, 2, L"M", L"P", L"", 0xFF00, 2, 2, 0});
    struct Case {
        int usagePage;
        int usage;
        int interfaceNumber;
        const char* path; ///< null: nothing opens
    } cases[] = {
        {-1, -1, -1, "/a"},   {0xFF00, -1, -1, "/b"},  {-1, 2, -1, "/c"},       {-1, -1, 2, "/c"},
        {0xFF00, 1, 1, "/b"}, {0xFF00, 1, 2, nullptr}, {0x0D, -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DeviceHardwareInfo> info(
            HidHelper::instance().openByIds(1, 2, c.usagePage, c.usage, c.interfaceNumber));
        if (!c.path) {
            EXPECT_FALSE(info) << c.usagePage << " " << c.usage << " " << c.interfaceNumber;
            continue;
        }
        ASSERT_TRUE(info);
        EXPECT_EQ(info->path, QString::fromLatin1(c.path));
        EXPECT_NE(info->handle, nullptr);
    }
}

// A matching entry whose open fails gives nullptr rather than a record with a null handle, and the
// backend sees exactly one attempt.
TEST(HidInfoTest, OpenFailureLeavesHandleNull) {
    FakeHidBackend backend;
    backend.addEntry({"/locked", 1, 2, L"M", L"P", L"", 0, 0, 0, 0});
    backend.refuseOpen("/locked");
    EXPECT_EQ(HidHelper::instance().openByIds(1, 2, -1, -1, -1), nullptr);
    EXPECT_EQ(backend.opens("/locked"), 1);
}

TEST(HidInfoTest, EnumerateDescribesEachInterface) {
    FakeHidBackend backend;
    backend.addEntry({"/a", 1, 2, L"M", L"P", L"", 0, 0, 0, 0});
    backend.addEntry({"/b", 3, 4, L"M", L"Q", L"", 0, 0, 0, 0});
    QString text;
    QTextStream stream(&text);
    // Vendor 3 with product id 0 lists /b, whose product is 4, and leaves out /a. Each record's
    // text is followed by a blank line, hence the ",\n\n" ending.
    HidHelper::instance().enumerate(3, 0, &stream);
    stream.flush();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[M - Q] ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(",\n\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("/a")));
}

} // namespace

namespace {

// dumpHid writes to a fixed log file under the app data logs directory. Each interface's text
// carries exactly one "path : " field, so two entries give a count of two.
TEST(HidInfoTest, UsbDumpListsEveryInterface) {
    FakeHidBackend backend;
    backend.addEntry({"/a", 1, 2, L"M", L"P", L"", 0, 0, 0, 0});
    backend.addEntry({"/b", 3, 4, L"M", L"Q", L"", 0, 0, 0, 0});
    RunEnv::dumpHid();
    QFile file(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/logs/当前Usb设备.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("path : ")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("path : /a ,")));
    EXPECT_TRUE(text.contains(QStringLiteral("path : /b ,")));
}

} // namespace
