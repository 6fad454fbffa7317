#pragma once

#include "RestfulResult.h"

#include <QObject>

/// The application queries ("app/…", "apiList", "system/socket/connects"), registered by the
/// one global object's constructor.
class Handle_App : public QObject {
    Q_OBJECT
public:
    Handle_App();

    /// "apiList": one "Query - name - description" line per registry entry, in key order.
    static RestfulResult apiList();
};
