#pragma once

#include "GorskGlobal.h"

#include <QObject>

/// Contract of the screenshot plug-in: starts the screenshot tool and tells when it ends.
class GORSK_EXPORT ScreenShotInterface : public QObject {
    Q_OBJECT
public:
    ScreenShotInterface();
    ~ScreenShotInterface() override;

    virtual void startScreenShot() = 0;

signals:
    void finish(int exitCode);
};

Q_DECLARE_INTERFACE(ScreenShotInterface, "com.kvel.pelorin.plugins.screenshot")
