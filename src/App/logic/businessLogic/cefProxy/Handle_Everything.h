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

    /// The query body. Without a file-search plug-in a file search answers code 1 with
    /// notAvailableMessage() (the next call tries the plug-in again); installed programs are
    /// found all the same.
    static RestfulResult search(const QMap<QString, QVariant>* params);
    /// The message of a file search where no file-search plug-in can be had.
    static QString notAvailableMessage();

    /// Where the one helper comes from (the plug-in loader by default); drops a helper made
    /// before, without deleting it. For tests.
    static void setHelperFactory(HelperFactory factory);
};
