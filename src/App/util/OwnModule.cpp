#include "util/OwnModule.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace {

/// The folder of the library this code is in: the modules are built and installed beside it.
QString ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

QString OwnModule::path(const char* fileName) {
    return ownFolder() + QLatin1Char('/') + QLatin1String(fileName);
}

bool OwnModule::load(const char* fileName, QString* error) {
    QLibrary module(path(fileName));
    module.setLoadHints(QLibrary::PreventUnloadHint);
    if (module.load())
        return true;
    if (error)
        *error = module.errorString();
    return false;
}
