#pragma once

#include "BleDeviceEntry.h"
#include "BleDeviceLink.h"
#include "BleDeviceWatcher.h"

#include <QString>
#include <QUuid>
#include <QVector>

#include <memory>

/// Every Bluetooth LE operation the plug-in needs of the system. Blocking calls end with a
/// CommException when the platform fails or does not answer within its time limit.
class BlePlatform {
public:
    virtual ~BlePlatform() = default;

    virtual bool hasDefaultAdapter() = 0;
    virtual QString deviceSelector() = 0;
    virtual QVector<BleDeviceEntry> findAllDevices(const QString& selector) = 0;
    virtual std::shared_ptr<BleDeviceWatcher> createWatcher(const QString& selector) = 0;
    virtual std::shared_ptr<BleDeviceLink> openDevice(const QString& id) = 0;
    virtual QUuid clientConfigurationDescriptorUuid() const = 0;
};
