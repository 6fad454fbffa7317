/*
 * Loads each plug-in through QPluginLoader into a holder that exposes its root object as the
 * wanted interface, with one function-local static per accessor. A holder's constructor either
 * finishes with both the interface pointer and the loader set, or logs and throws CommException.
 * Failures are reported once per path because callers retry. The destructor unloads the plug-in.
 */
#include "util/PluginLoader.h"

#include "util/AppHelper.h"

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "EverythingInterface.h"
#include "MicrosoftAsrHelperInteface.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"

#include "util/LogStat.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QPluginLoader>
#include <QSet>

#include <memory>

namespace {
// Callers retry (the device search every two seconds): the file and the reason are worth one
// ERROR line and one error event per plug-in, not one a retry.
void reportLoadFailure(const QString& path, const QString& reason) {
    // The lock covers only the set, so the log line is written outside it. The path string as
    // given is the key.
    static QMutex lock;
    static QSet<QString> reported;
    {
        QMutexLocker locker(&lock);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    QLOG_ERROR_STAT("Plug-in" << path << "not loaded:" << reason
                              << "- the program runs on without it");
}
} // namespace

template <typename Interface> PluginLoader::Holder<Interface>::Holder(const QString& path) {
    // The unique_ptr means every throw below destroys the loader, and only a fully checked loader
    // is moved into the holder.
    auto pluginLoader = std::make_unique<QPluginLoader>(path);
    // A failed load leaves nothing mapped, so this branch throws without unloading.
    if (!pluginLoader->load()) {
        qDebug() << "PluginLoader Failed to loaded!" << path << pluginLoader->errorString();
        reportLoadFailure(path, pluginLoader->errorString());
        throw CommException(QStringLiteral("PluginLoader Failed to loaded! %1").arg(path));
    }
    QObject* root = pluginLoader->instance();
    if (!root) {
        // QPluginLoader's destructor does not unload the library, so each failure after a
        // successful load unloads explicitly before throwing.
        pluginLoader->unload();
        reportLoadFailure(path, QStringLiteral("it has no plug-in object"));
        throw CommException(QStringLiteral("QPluginLoader instance() is NULL"));
    }
    auto* cast = qobject_cast<Interface*>(root);
    if (!cast) {
        // Released at once: a wrong file put in place later must not find this one still mapped.
        pluginLoader->unload();
        reportLoadFailure(path, QStringLiteral("its plug-in object has another interface"));
        throw CommException(QStringLiteral("Fail to qobject_cast:%1").arg(path));
    }
    pluginInterface = cast;
    loader = std::move(pluginLoader);
    qDebug() << path << "Loaded!";
}

// A holder exists only once its constructor completed, so loader is set in any holder being
// destroyed.
template <typename Interface> PluginLoader::Holder<Interface>::~Holder() {
    if (loader)
        loader->unload();
}

// pluginPath("Quenby") gives "<application dir>/plugins/libQuenby.so".
QString PluginLoader::pluginPath(const QString& name) {
    return AppHelper::applicationDirPath() + QStringLiteral("/plugins/lib") + name +
           QStringLiteral(".so");
}

// Function-local statics: the first initialisation is thread-safe, and one that throws is
// simply run again by the next call.
PluginLoader::Holder<BlueToothHelperInteface>& PluginLoader::bluetoothHelper() {
    static Holder<BlueToothHelperInteface> holder(pluginPath(QStringLiteral("Quenby")));
    return holder;
}

PluginLoader::Holder<EverythingInterface>& PluginLoader::everythingSearch() {
    static Holder<EverythingInterface> holder(pluginPath(QStringLiteral("Ambrel")));
    return holder;
}

PluginLoader::Holder<MicrosoftAsrHelperInteface>& PluginLoader::asrHelper() {
    static Holder<MicrosoftAsrHelperInteface> holder(pluginPath(QStringLiteral("Ostrel")));
    return holder;
}

PluginLoader::Holder<ProxyTestInterface>& PluginLoader::proxyTester() {
    static Holder<ProxyTestInterface> holder(pluginPath(QStringLiteral("Wickam")));
    return holder;
}

PluginLoader::Holder<ScreenShotInterface>& PluginLoader::screenCapture() {
    static Holder<ScreenShotInterface> holder(pluginPath(QStringLiteral("Corvath")));
    return holder;
}

PluginLoader::Holder<SpeedTestInterface>& PluginLoader::speedTester() {
    static Holder<SpeedTestInterface> holder(pluginPath(QStringLiteral("Dunnet")));
    return holder;
}
