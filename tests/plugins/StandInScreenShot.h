#pragma once

#include "ScreenShotInterface.h"

#include "StandInCounter.h"

#include <QtPlugin>

/// Screenshot plug-in double: a screenshot ends at once with exit code 0.
class StandInScreenShot : public ScreenShotInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.screenshot")
    Q_INTERFACES(ScreenShotInterface)
public:
    StandInScreenShot();

    void startScreenShot() override { emit finish(0); }

private:
    standin::Lifetime m_lifetime{"standin.Corvath"};
};
