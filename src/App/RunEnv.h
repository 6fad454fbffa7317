#pragma once

#include "DeviceMessage.h"
#include "device/ContextPin.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>

class BlueToothMonitor;
class DeviceContext;
class IDeviceListener;
class Languages;
class QComboBox;
class QFile;
class QScreen;
class QTextStream;

/// The main program's run-time state: static members only, nothing persists.
class RunEnv {
public:
    RunEnv() = delete;

    /// 0 not known yet, 1 domestic, 2 abroad.
    static int area;
    /// The device the user works with; not owned. Written on the GUI thread under
    /// `deviceLock()` (through `setCurrentDevice`); other threads read it through
    /// `pinCurrentDevice`.
    static DeviceContext* currentDevice;
    /// The page view of the current device's home page. It is any object with an invokable
    /// `runJs(QString)`; the pointer clears itself when the view goes away.
    static QPointer<QObject> deviceView;
    static QScreen* screen;
    static bool startHidden;
    /// Set on the GUI thread by a firmware check that found newer firmware; read by the
    /// "operation/findFirmware" query on a worker.
    static std::atomic<bool> foundFirmware;
    static QString location;
    static QString ip;
    static QString edition;

    /// The language catalogue; built on the first call.
    static Languages* languages();

    /// Guards `deviceListeners`, `deviceContexts` and `deviceMessages`: monitors write them on
    /// the GUI thread, listener threads while they identify a device. Not recursive: the
    /// helpers below take it themselves.
    static QMutex& deviceLock();

    /// The process's one Bluetooth LE monitor, made on first use.
    static BlueToothMonitor* blueToothMonitor();

    /// Listeners by hardware id; not owned.
    static QMap<QString, IDeviceListener*> deviceListeners;
    /// Connected devices by hardware id; not owned.
    static QMap<QString, DeviceContext*> deviceContexts;
    /// Detection steps by hardware id; a monitor registers the empty list of a device it sees.
    static QMap<QString, QList<DeviceMessage>> deviceMessages;

    /// Makes the context the current device (null: none), under the lock.
    static void setCurrentDevice(DeviceContext* context);
    /// A pin on the current device, read under the lock; empty when there is none.
    static ContextPin pinCurrentDevice();
    /// A pin on a known context; empty when it is gone (deleted or retired). The pointer is
    /// not read, so one that may be stale is safe to pass.
    static ContextPin pin(DeviceContext* context);
    /// Takes the context out of the three maps and, when it is current, out of the current
    /// device, under the lock; the context itself stays. Entries of another context under the
    /// same key (a rescan) stay.
    static void forgetContext(DeviceContext* context);
    /// The one way a context leaves: out of the maps and no longer current at once, its
    /// listeners stopped, and deleted on the GUI thread when no pin holds it, else when the
    /// last pin goes. Called on the GUI thread; a second call for one context does nothing.
    static bool retireContext(DeviceContext* context);

    /// With an empty key the first context in key order; else the one under exactly the key.
    static DeviceContext* findContext(const QString& key = QString());
    /// Whether another device than the given, active one is active too.
    static bool hasOtherActiveDevice(DeviceContext* context);
    /// Appends a step to the device's list; nothing when the device has no list.
    static void addDeviceMessage(DeviceContext* context, const QString& text, bool flag, int step);
    /// A copy of a device's detection steps, taken under the lock.
    static QList<DeviceMessage> deviceMessagesOf(const QString& key);

    /// Points the streaming speech engine at the proxy setting at home, clears it abroad.
    static void setProxy();
    /// The function-name table's text under base + code; empty when absent.
    static QString functionName(int base, int code);
    static void fillFunctionCombo(QComboBox* box, int base, const QList<int>& codes);

    // --- developer dumps into the log folder ---

    static QFile* logFile;
    static QTextStream* logStream;
    static bool isLogOpen();
    static void dumpBlueTooth();
    static void dumpHid();
    static void dumpDeviceConfig();
    static void dumpLanguage();
    static void openBlueToothLog();
    static void closeBlueToothLog();
    /// The device configuration guide as dumpDeviceConfig writes it.
    static QString deviceConfigText();
    /// The language guide as dumpLanguage writes it.
    static QString languageText();
};

/// The translation context of the program's notices; it has no members.
class TNotify : public QObject {
    Q_OBJECT
};
