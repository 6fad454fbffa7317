/*
 * Loads the built plug-in library and checks its metadata interface id, the casts its object
 * answers, and a scan on a machine without an adapter.
 */
#include "BleRecorder.h"
#include "BlueToothHelperInteface.h"

#include <QBluetoothLocalDevice>
#include <QJsonObject>
#include <QPluginLoader>

#include <gtest/gtest.h>

namespace {

QString pluginPath() {
    // The library is found under the build directory named by PELORIN_BINARY_DIR.
    return qEnvironmentVariable("PELORIN_BINARY_DIR") + "/bin/plugins/libQuenby.so";
}

} // namespace

TEST(QuenbyPlugin, LoadsAndCastsByItsInterfaceId) {
    QPluginLoader loader(pluginPath());
    EXPECT_EQ(loader.metaData().value("IID").toString(), "com.interface.plugin.DbConnProxy");
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();

    EXPECT_NE(qobject_cast<BlueToothHelperInteface*>(instance), nullptr);
    EXPECT_NE(instance->qt_metacast("IOtaNotify"), nullptr);
    // The class name gives the object itself, while the interface id gives the pointer
    // qobject_cast returns for the interface, which may differ from it.
    EXPECT_EQ(instance->qt_metacast("BlueToothHelper"), static_cast<void*>(instance));
    EXPECT_EQ(instance->qt_metacast("com.interface.plugin.DbConnProxy"),
              static_cast<void*>(qobject_cast<BlueToothHelperInteface*>(instance)));
    EXPECT_EQ(loader.instance(), instance) << "one object per plug-in while it lives";
    EXPECT_TRUE(loader.unload());
}

TEST(QuenbyPlugin, ScanWithoutAdapterLogsAndFinishesOnce) {
    // The expected lines need no adapter, so machines with one skip the test.
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        GTEST_SKIP() << "this machine has a Bluetooth adapter";
    QPluginLoader loader(pluginPath());
    auto* helper = qobject_cast<BlueToothHelperInteface*>(loader.instance());
    ASSERT_NE(helper, nullptr) << loader.errorString().toStdString();
    BleRecorder recorder(helper);

    helper->scanBleDevices();
    // Allows 10000 ms here instead of the default 5000 ms.
    ASSERT_TRUE(recorder.waitFinishes(1, 10000));
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_EQ(recorder.finishes(), QStringList{"Bluetooth Scan Finished"});
    EXPECT_TRUE(recorder.hasLog(2, "No Bluetooth adapter found."));
    EXPECT_TRUE(recorder.newDevices().empty());
    // Ends the object and its Bluetooth thread, as the program's quit does.
    EXPECT_TRUE(loader.unload());
}
