#pragma once

#include "ScreenShotInterface.h"

#include "StandInCounter.h"

#include <QtPlugin>

/// Screenshot plug-in double: a screenshot ends at once. By default it emits finish(0). A test
/// sets the application properties "standin.Corvath.exitCode" (the code to emit) and
/// "standin.Corvath.image" (a QImage put on the clipboard first); "standin.Corvath.starts"
/// counts the captures.
class StandInScreenShot : public ScreenShotInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.screenshot")
    Q_INTERFACES(ScreenShotInterface)
public:
    StandInScreenShot();

    void startScreenShot() override;

private:
    standin::Lifetime m_lifetime{"standin.Corvath"};
};
