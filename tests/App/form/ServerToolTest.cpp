/*
 * Drives the server tool window against a real SocketHelper and a plain SystemEventSource. The
 * first test checks the title and tray menu, that loopback TCP clients on the data port appear in
 * and leave the client model, and that text sent through the helper reaches the message and data
 * views. TestToolWindow counts scans instead of searching HID devices, so device changes can be
 * counted under an injected debounce clock. The last test closes the window, which only hides it,
 * then triggers the tray's last action to run QuitSequence with recording hooks.
 */
#include "RunEnv.h"
#include "Socket/SocketServer.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/QuitSequence.h"
#include "form/ServerToolWindow.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"
#include "systems/DeviceChangeDebounce.h"
#include "systems/SystemEventSource.h"
#include "util/SocketHelper.h"

#include <QAction>
#include <QHostAddress>
#include <QMenu>
#include <QMutexLocker>
#include <QPointer>
#include <QStringListModel>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using testsupport::waitUntil;

namespace {

// The event source is handed to the base as a unique_ptr, so callers pass a new object and keep
// the raw pointer only to emit on it.
class TestToolWindow : public ServerToolWindow {
public:
    TestToolWindow(SocketHelper* helper, SystemEventSource* events)
        : ServerToolWindow(nullptr, helper, std::unique_ptr<SystemEventSource>(events)) {}
    // Incremented by each searchHidDevices call; the debounce test reads it to count how many
    // device changes got through.
    int scans = 0;

protected:
    void searchHidDevices() override { ++scans; }
};

TEST(ServerTool, ListsLoopbackClientsAndShowsWhatWasSent) {
    // The configuration is a global singleton, so each test sets the ports it relies on before the
    // helper or window reads them.
    Configurations::get()->appConfig.socketDataPort = testsupport::freeLoopbackPort();
    Configurations::get()->appConfig.socketMessagePort = -1;
    SocketHelper helper;
    helper.start();
    ASSERT_NE(helper.dataServer(), nullptr);
    TestToolWindow window(&helper, new SystemEventSource);
    EXPECT_EQ(window.windowTitle(), "TavrelAI");
    QStringList menu;
    for (QAction* action : window.trayMenu()->actions())
        menu << action->text();
    EXPECT_EQ(menu, QStringList({"打开", "退出"}));

    const quint16 port = helper.dataServer()->serverPort();
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, port);
    second.connectToHost(QHostAddress::LocalHost, port);
    // Connections are accepted after connectToHost returns, so the model is polled for up to 10000
    // ms rather than checked at once.
    ASSERT_TRUE(waitUntil([&] { return window.clientModel()->rowCount() == 2; }, 10000));
    // One row per connected client, with the exact spacing and trailing newline the window formats
    // it with.
    EXPECT_EQ(window.clientModel()->stringList(),
              QStringList({"Data client -  127.0.0.1 \n", "Data client -  127.0.0.1 \n"}));
    first.disconnectFromHost();
    // Disconnecting one client removes its row, leaving the other.
    ASSERT_TRUE(waitUntil([&] { return window.clientModel()->rowCount() == 1; }, 10000));

    helper.sendMessage(QByteArray("first line\nsecond line\nthird"));
    EXPECT_EQ(window.messageText(), "first line\nsecond line\nthird");
    // The byte array is built with an explicit length of 7 so the embedded NUL is kept; the data
    // view shows only the 3 bytes before it. The next send replaces the text rather than
    // appending, so the view then holds "xyz" alone.
    helper.sendVoice(QByteArray("abc\0def", 7));
    EXPECT_EQ(window.dataText(), "abc");
    helper.sendVoice(QByteArray("xyz"));
    EXPECT_EQ(window.dataText(), "xyz");
}

// The debounce clock is frozen and moved by hand. Changes at 0, 200 and 600 ms give 2 scans: 200
// falls within half a second of the change accepted at 0, and 600 does not. The clock is cleared
// at the end so later tests see real time.
TEST(ServerTool, DebouncedChangesScanAtOnce) {
    QDateTime now = QDateTime::fromMSecsSinceEpoch(5000000);
    DeviceChangeDebounce::setClock([&] { return now; });
    // The helper is never started here; the test needs only the window's device-change path.
    Configurations::get()->appConfig.socketDataPort = -1;
    SocketHelper helper;
    auto* events = new SystemEventSource;
    TestToolWindow window(&helper, events);
    const QDateTime start = now;
    for (int offset : {0, 200, 600}) {
        now = start.addMSecs(offset);
        emit events->devicesChanged();
    }
    EXPECT_EQ(window.scans, 2);
    DeviceChangeDebounce::setClock({});
}

// Closing must only hide the window: after deferred deletes are flushed, the QPointer still holds
// it. A context built from a WinRtBleDevice is then registered, and the quit sequence must save
// once, leave the loop, delete the window and empty the context list without calling the Bluetooth
// disconnect hook.
TEST(ServerTool, CloseHidesAndQuitSkipsTheBluetoothStep) {
    Configurations::get()->appConfig.socketDataPort = -1;
    SocketHelper helper;
    QPointer<TestToolWindow> window = new TestToolWindow(&helper, new SystemEventSource);
    window->show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Flushing deferred deletes makes any deleteLater from close take effect before the QPointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);

    auto* context = new DeviceContext;
    WinRtBleDevice ble;
    ble.deviceId = "hci0-AA:BB:CC:DD:EE:FF";
    context->device = new DeviceHardwareInfo(ble);
    {
        // The context registry is guarded by RunEnv::deviceLock(), so the insert takes it.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert("ble", context);
    }
    std::atomic<int> disconnects{0};
    std::atomic<int> saves{0};
    std::atomic<bool> left{false};
    // QuitSequence keeps state across tests, so it is reset before the hooks are set and again at
    // the end.
    QuitSequence::reset();
    QuitSequence::Hooks hooks;
    hooks.saveAll = [&] { ++saves; };
    hooks.disconnectBluetooth = [&](const QString&) { ++disconnects; };
    hooks.leaveEventLoop = [&] { left = true; };
    QuitSequence::setHooks(hooks);
    // The last tray action starts the quit sequence.
    window->trayMenu()->actions().last()->trigger();
    ASSERT_TRUE(waitUntil([&] { return left.load(); }, 10000));
    // The sequence deletes the window, which the QPointer shows by turning null.
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_EQ(saves.load(), 1);
    // Zero disconnects even though a Bluetooth context was registered.
    EXPECT_EQ(disconnects.load(), 0);
    EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
    QuitSequence::reset();
}

} // namespace
