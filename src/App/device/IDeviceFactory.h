#pragma once

#include "device/ProductInfo.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class DeviceContext;
class IDeviceListener;
class IDeviceLogic;
class QFileInfo;
struct WinRtBleDevice;
struct hid_device_info;

/// One kind of device: its product configurations, the HID pre-filter, product matching and
/// the creation of a new device's listener and logic. Every factory is a static object that
/// registers itself before main runs.
class IDeviceFactory {
public:
    /// The registry, in the order the factories were built; entries are never removed.
    static std::vector<IDeviceFactory*>& deviceFactoryList();
    /// True when a product of any factory has a Bluetooth LE entry for this name and uuids.
    static bool anyProductMatches(const QString& name, const QString& uuidText);

    virtual void initialize();
    /// A Markdown description of the factory and its products.
    virtual QString dump();
    virtual QString name();
    /// Points the context at the first product and entry that fit its hardware.
    virtual bool matchProduct(DeviceContext* context);
    /// The uuid of the first Bluetooth LE entry whose name occurs in the device's name.
    virtual QString findModelByName(const WinRtBleDevice& device);
    /// Whether a HID enumeration entry may belong to one of the products.
    virtual bool matchIdentification(const hid_device_info* entry);
    /// A new listener for the context's hardware; the caller stores it in the context.
    virtual IDeviceListener* createListener(DeviceContext* context);
    /// Fills in the factory, logic, setting and audio device of a matched context.
    virtual void createDevice(DeviceContext* context) = 0;
    /// Loads the product folders of the kind from the data root.
    virtual void init(const QString& kind);

    /// Reads "device.json" in the folder into a new product at the end or at the front.
    void loadConfigFolder(const QFileInfo& folder, bool append);
    /// The number of products, read under the product lock.
    int productCount() const;

    /// Records never move once added (end or front), so contexts may keep pointers into them.
    /// Written under the write lock of ProductInfo::dataLock(); read elsewhere under its read
    /// lock.
    std::deque<ProductInfo> products;
    QString kind;

protected:
    IDeviceFactory();
    /// The common part of createDevice: records the factory and device type, makes the logic
    /// with the given maker, then gives the context its setting, link status (unless
    /// `markLinks` is false) and audio device.
    void setUpDevice(DeviceContext* context, int deviceType,
                     const std::function<IDeviceLogic*(DeviceContext*)>& makeLogic,
                     bool markLinks = true);
    // The factories are static objects destroyed by their own type; none is deleted through
    // this base.
    ~IDeviceFactory();

private:
    void loadKindFolder(const QString& folder);
};

/// Lets every registered factory load its products, in registry order.
void initDeviceFactories();
