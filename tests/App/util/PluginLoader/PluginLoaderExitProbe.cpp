// Takes the plug-ins named on its command line through their accessors and exits, so a test
// can see which plug-ins are unloaded at process exit.
#include "util/PluginLoader.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        for (const QString& name : app.arguments().mid(1)) {
            for (int call = 0; call < 2; ++call) {
                if (name == QLatin1String("Quenby"))
                    PluginLoader::bluetoothHelper();
                else if (name == QLatin1String("Ambrel"))
                    PluginLoader::everythingSearch();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
