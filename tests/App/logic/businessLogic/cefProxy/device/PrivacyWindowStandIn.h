#pragma once

#include "device/DeviceContext.h"

#include <QObject>
#include <QStringList>

/// The main window as the privacy query sees it: the pending context and the three calls.
class PrivacyWindowStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(DeviceContext* privacyContext MEMBER pending)
public:
    DeviceContext* pending = nullptr;
    QStringList calls;
    QList<DeviceContext*> authorized;

    Q_INVOKABLE void hidePrivacyWindow(bool flag) {
        calls << QStringLiteral("hidePrivacyWindow %1").arg(flag);
    }
    Q_INVOKABLE void quitApplication(bool flag) {
        calls << QStringLiteral("quitApplication %1").arg(flag);
    }
    Q_INVOKABLE void deviceAuthorized(DeviceContext* context) {
        calls << QStringLiteral("deviceAuthorized");
        authorized << context;
    }
};
