#pragma once

#include <QString>

#include <memory>

class QPluginLoader;
class BlueToothHelperInteface;
class EverythingInterface;
class MicrosoftAsrHelperInteface;
class ProxyTestInterface;
class ScreenShotInterface;
class SpeedTestInterface;

/// Loads each plug-in from the program's "plugins" folder on first use and keeps it loaded.
class PluginLoader {
public:
    /// One loaded plug-in seen through its interface. The Qt plug-in loader owns the plug-in
    /// object; nobody deletes it through the interface pointer.
    template <typename Interface> class Holder {
    public:
        /// Loads the plug-in file; throws CommException when it cannot be loaded, has no root
        /// object or does not implement the interface.
        explicit Holder(const QString& path);
        /// Unloads the plug-in (at process exit, for the holders of the accessors).
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

        Interface* operator->() const { return pluginInterface; }
        operator Interface*() const { return pluginInterface; }

        /// The plug-in's root object seen through its interface.
        Interface* pluginInterface = nullptr;
        std::unique_ptr<QPluginLoader> loader;
    };

    // Each accessor loads its plug-in on the first call and returns the same holder afterwards.
    // A call that throws leaves nothing loaded, so the next call tries again.
    static Holder<BlueToothHelperInteface>& bluetoothHelper();
    static Holder<EverythingInterface>& everythingSearch();
    static Holder<MicrosoftAsrHelperInteface>& asrHelper();
    static Holder<ProxyTestInterface>& proxyTester();
    static Holder<ScreenShotInterface>& screenCapture();
    static Holder<SpeedTestInterface>& speedTester();

    /// The file a plug-in is loaded from: "<program folder>/plugins/lib<name>.so".
    static QString pluginPath(const QString& name);
};
