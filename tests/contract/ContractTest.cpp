/*
 * Checks the contract between the host and its plug-ins. The WinRtBleDevice record must derive its
 * address correctly, must register with Qt's meta-type system under its name, and must travel
 * inside a QVariant. The interface ids must be spelled exactly as given. The libraries named
 * Quenby and Wickam are loaded through QPluginLoader; their root objects must cast only to the
 * interface they declare. Their signals must reach receivers in the test thread with the payload
 * intact.
 */
#include "BlueToothHelperInteface.h"
#include "EverythingInterface.h"
#include "MicrosoftAsrHelperInteface.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "StandInCounter.h"
#include "WinRtBleDevice.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QSequentialIterable>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds "<application dir>/plugins/lib<name>.so"; "Quenby" gives ".../plugins/libQuenby.so".
QString standInPath(const char* name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/lib") +
           QLatin1String(name) + QStringLiteral(".so");
}

/// Loads one stand-in plug-in for a test and unloads it afterwards.
class StandIn {
public:
    explicit StandIn(const char* name) : loader(standInPath(name)) {}
    // Unloading in the destructor keeps one test's plug-in from staying loaded into the next test.
    ~StandIn() { loader.unload(); }
    // instance() loads the library on first call. EXPECT is used because ASSERT cannot appear in a
    // function that returns a value, so each caller asserts on the result.
    QObject* root() {
        QObject* object = loader.instance();
        EXPECT_NE(object, nullptr) << loader.errorString().toStdString();
        return object;
    }
    QPluginLoader loader;
};

/// Lives in the test's main thread and records the Bluetooth signals it receives.
class BleReceiver : public QObject {
public:
    // Records the current thread as well as the payload, so the test can prove that delivery was
    // queued into the receiver's thread.
    void onNewBleDevice(const WinRtBleDevice& device, int code, const QString& msg) {
        devices.append(device);
        codes.append(code);
        messages.append(msg);
        threads.append(QThread::currentThread());
    }
    void onFinish(const QString& msg) { finished.append(msg); }

    QVector<WinRtBleDevice> devices;
    QVector<int> codes;
    QStringList messages;
    QVector<QThread*> threads;
    QStringList finished;
};

// The name and uuid default to fixed short texts, because the address cases only care about the
// id.
WinRtBleDevice device(const QString& id, const QString& name = QStringLiteral("n"),
                      const QString& uuid = QStringLiteral("u")) {
    WinRtBleDevice d;
    d.deviceId = id;
    d.deviceName = name;
    d.serviceUuid = uuid;
    return d;
}

} // namespace

TEST(WinRtBleDeviceTest, AddressIsTheTextAfterTheLastDash) {
    struct Case {
        const char* id;
        const char* address;
    };
    // Expected results: the text after the last dash, the whole id when there is no dash, and
    // empty when the id ends with a dash.
    const Case cases[] = {
        {"BluetoothLE#BluetoothLE00:1a:7d:da:71:13-C4:8E:2F:10:AB:07", "C4:8E:2F:10:AB:07"},
        {"a-b-c-11:22:33:44:55:66", "11:22:33:44:55:66"},
        {"C4:8E:2F:10:AB:07", "C4:8E:2F:10:AB:07"},
        {"", ""},
        {"adapter-", ""},
        {"-AA", "AA"},
    };
    for (const Case& c : cases) {
        // Names the failing id in the report, since all cases share one EXPECT line.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(device(QLatin1String(c.id)).getAddress(), QLatin1String(c.address));
    }
}

TEST(WinRtBleDeviceTest, MetaTypesAreRegisteredByNameAndTheRecordIsNotMovable) {
    registerWinRtBleDeviceMetaTypes();
    // Looking the types up by name proves they were registered under these exact names, which
    // queued connections need to find them.
    const int recordId = QMetaType::type("WinRtBleDevice");
    const int vectorId = QMetaType::type("QVector<WinRtBleDevice>");
    ASSERT_NE(recordId, QMetaType::UnknownType);
    ASSERT_NE(vectorId, QMetaType::UnknownType);
    EXPECT_EQ(recordId, qMetaTypeId<WinRtBleDevice>());
    EXPECT_EQ(vectorId, qMetaTypeId<QVector<WinRtBleDevice>>());
    // Registering again must return the existing id rather than create a second type.
    EXPECT_EQ(qRegisterMetaType<WinRtBleDevice>("WinRtBleDevice"), recordId)
        << "a second registration";
    // Containers must copy records one by one.
    EXPECT_FALSE(QMetaType::typeFlags(recordId) & QMetaType::MovableType);
    // The record is neither movable nor trivially constructible, so every copy runs its
    // constructor, while the vector holding it may still be relocated as a whole.
    EXPECT_TRUE(QMetaType::typeFlags(recordId) & QMetaType::NeedsConstruction);
    EXPECT_TRUE(QMetaType::typeFlags(vectorId) & QMetaType::MovableType);
}

TEST(WinRtBleDeviceTest, VariantOfAVectorIteratesAsASequenceOfRecords) {
    registerWinRtBleDeviceMetaTypes();
    const QVector<WinRtBleDevice> devices{device("x-1", "one", "u1"), device("x-2", "two", "u2")};
    const QVariant variant = QVariant::fromValue(devices);
    // The loop below relies on the sequential-iterable view; this check fails fast if that
    // conversion is missing.
    ASSERT_TRUE(variant.canConvert<QVariantList>());
    QStringList seen;
    for (const QVariant& item : variant.value<QSequentialIterable>()) {
        const auto record = item.value<WinRtBleDevice>();
        seen << record.deviceId + '/' + record.deviceName + '/' + record.serviceUuid;
    }
    EXPECT_EQ(seen, (QStringList{"x-1/one/u1", "x-2/two/u2"}));
}

// qobject_cast compares these strings, so a one-letter difference makes a plug-in's root object
// uncastable.
TEST(PluginContract, InterfaceIdsAreSpelledAsThePluginsExpect) {
    EXPECT_STREQ(qobject_interface_iid<BlueToothHelperInteface*>(),
                 "com.interface.plugin.DbConnProxy");
    EXPECT_STREQ(qobject_interface_iid<EverythingInterface*>(), "com.pelorin.EverythingInterface");
    EXPECT_STREQ(qobject_interface_iid<MicrosoftAsrHelperInteface*>(),
                 "com.kvel.pelorin.plugins.microsoftasrhelper");
    EXPECT_STREQ(qobject_interface_iid<ProxyTestInterface*>(),
                 "com.kvel.pelorin.plugins.proxytest");
    EXPECT_STREQ(qobject_interface_iid<ScreenShotInterface*>(),
                 "com.kvel.pelorin.plugins.screenshot");
    EXPECT_STREQ(qobject_interface_iid<SpeedTestInterface*>(),
                 "com.kvel.pelorin.plugins.speedtest");
}

TEST(PluginContract, RootObjectCastsOnlyToTheInterfaceItLists) {
    StandIn quenby("Quenby");
    QObject* root = quenby.root();
    ASSERT_NE(root, nullptr);
    // The IID in the library's metadata must equal the interface id compiled into the host.
    EXPECT_EQ(quenby.loader.metaData().value(QStringLiteral("IID")).toString(),
              QLatin1String(qobject_interface_iid<BlueToothHelperInteface*>()));
    EXPECT_NE(qobject_cast<BlueToothHelperInteface*>(root), nullptr);
    // A cast to any interface the plug-in does not list must yield null.
    EXPECT_EQ(qobject_cast<SpeedTestInterface*>(root), nullptr);
    EXPECT_EQ(qobject_cast<EverythingInterface*>(root), nullptr);
    EXPECT_EQ(qobject_cast<ProxyTestInterface*>(root), nullptr);
}

TEST(PluginContract, SignalEmittedInAPluginThreadReachesAMemberFunctionSlotIntact) {
    StandIn quenby("Quenby");
    auto* ble = qobject_cast<BlueToothHelperInteface*>(quenby.root());
    ASSERT_NE(ble, nullptr);
    BleReceiver receiver;
    // Member-function pointers: these only match the plug-in's emits because both sides use the
    // one meta-object in the contract library.
    ASSERT_TRUE(QObject::connect(ble, &BlueToothHelperInteface::onNewBleDevice, &receiver,
                                 &BleReceiver::onNewBleDevice));
    ASSERT_TRUE(QObject::connect(ble, &BlueToothHelperInteface::onFinish, &receiver,
                                 &BleReceiver::onFinish));
    // The scan reports its devices and then onFinish; waiting for onFinish means every device
    // signal has already arrived.
    ble->scanBleDevices();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !receiver.finished.isEmpty(); }));

    ASSERT_EQ(receiver.devices.size(), 1);
    const WinRtBleDevice expected =
        device(QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-C4:8E:2F:10:AB:07"),
               QStringLiteral("Stand-in pointer"),
               QStringLiteral("{0000ffe0-0000-1000-8000-00805f9b34fb}"));
    EXPECT_EQ(receiver.devices.first().deviceId, expected.deviceId);
    EXPECT_EQ(receiver.devices.first().deviceName, expected.deviceName);
    EXPECT_EQ(receiver.devices.first().serviceUuid, expected.serviceUuid);
    EXPECT_EQ(receiver.devices.first().getAddress(), QStringLiteral("C4:8E:2F:10:AB:07"));
    EXPECT_EQ(receiver.codes.first(), 0);
    // The emitter lives in another thread, so the automatic connection queues the call and the
    // slot runs in the test thread.
    EXPECT_EQ(receiver.threads.first(), QThread::currentThread()) << "queued to the receiver";
    EXPECT_EQ(receiver.finished, QStringList{QStringLiteral("scan finished")});
}

TEST(PluginContract, SpeedTestFinishedHandsItsMapByReference) {
    StandIn wickam("Wickam");
    auto* proxy = qobject_cast<ProxyTestInterface*>(wickam.root());
    ASSERT_NE(proxy, nullptr);
    QMap<QString, qint64> kept;
    // The lambda takes the map by non-const reference, matching the signal, and copies it out
    // before it goes away.
    QObject::connect(proxy, &ProxyTestInterface::speedTestFinished,
                     [&kept](QMap<QString, qint64>& elapsed) { kept = elapsed; });
    proxy->setProxyList(QStringLiteral("127.0.0.1:1;127.0.0.1:2"));
    proxy->testProxySpeed();
    // Checked right after testProxySpeed returns, with no waiting, so the signal must fire during
    // that call. The keys come back sorted, which here matches the order given.
    EXPECT_EQ(kept.keys(), (QStringList{"127.0.0.1:1", "127.0.0.1:2"}));
}
