#pragma once

#include "RestfulResult.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class DeviceContext;

/// The server queries by which a page or a REST client initialises, quits or restarts the
/// program and scans for devices; and a device wiring of its own that announces devices on the
/// local message socket, prepares each one and types its recognised text through the typing
/// output.
class Handle_Server : public QObject {
    Q_OBJECT
public:
    /// Registers "sdk/init", "sdk/quit", "sdk/reboot" and "sdk/scanDevice".
    Handle_Server();
    ~Handle_Server() override;

    /// The program's handler, a global object.
    static Handle_Server* instance();

    RestfulResult init() const;
    /// From a worker thread: the shutdown runs on the GUI thread, then the answer comes.
    RestfulResult quit();
    /// As quit, and the program starts itself again once this process has quit.
    RestfulResult reboot();
    RestfulResult scanDevice();

    /// Initialises the factories, loads the device settings, connects the HID monitor to the
    /// device slots and runs one scan.
    void startDeviceMonitor();
    bool isInitialized() const { return m_initialized; }

    /// The screenshot-translation shortcut of the keyboard hook: true when a key press
    /// matches the first set-up device's shortcut and the request was sent.
    bool onSnapshotShortcut(int keyMessage, int virtualKey, Qt::KeyboardModifiers modifiers);

    /// The application quit of "sdk/quit"; tests replace it, an empty one restores it.
    static void setQuitAction(std::function<void()> action);

public slots:
    void addDevice(DeviceContext* context);
    void removeDevice(DeviceContext* context);
    void onDataKey(QString msg);
    void setClipboard(QString text);
    void vkPasteSlot();
    /// The typing slots name the device by its key: they run queued, after the device may
    /// have gone.
    void typingSlot(QString deviceKey, QString newChar, QString oldChar, QString curWholeText,
                    int isFinish);
    void typingSlot(QString deviceKey, QString newChar, QString oldChar, QString curWholeText);
    void typingEnterSlot(QString deviceKey);

private:
    /// Steps 1 to 3 of a quit: the registry emptied, settings saved, word capture stopped, the
    /// devices released. On the GUI thread.
    void shutDown();

    std::atomic<bool> m_initialized{false};
};
