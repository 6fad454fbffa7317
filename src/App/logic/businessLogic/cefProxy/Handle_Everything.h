#pragma once

#include "RestfulResult.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

class EverythingHelper;

/// "everything/search": one page of file-search hits, or the installed programs matching a
/// name. Registered at load time, answered on worker threads.
class Handle_Everything {
public:
    using HelperFactory = std::function<EverythingHelper*()>;

    Handle_Everything() = delete;

    /// The query body. Throws when the file-search plug-in cannot be loaded; the next call
    /// then tries again.
    static RestfulResult search(const QMap<QString, QVariant>* params);

    /// Where the one helper comes from (the plug-in loader by default); drops a helper made
    /// before, without deleting it. For tests.
    static void setHelperFactory(HelperFactory factory);
};
