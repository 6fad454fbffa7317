/*
 * Keeps each device kind's product records and matches connected hardware against them. Every
 * factory adds itself to a static registry when it is constructed. init then loads the kind's
 * product folders from the cache, cloud and local trees, with the specific folders first and the
 * common ones last, into a deque guarded by ProductInfo::dataLock. Listeners use
 * matchIdentification as a HID pre-filter and matchProduct to find the first product and entry
 * that fit, so load order decides which product wins. Concrete createDevice methods then use
 * setUpDevice to attach the logic, setting and audio device.
 */
#include "device/IDeviceFactory.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "WinRtBleDevice.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/businessLogic/workflow/device/v1/HidAudioDevice.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QThread>
#include <QWriteLocker>

#include <hidapi.h>

namespace {

const QString kCommon = QStringLiteral("common");
const QString kDeviceJson = QStringLiteral("device.json");

// Product folders are often made on Windows, where letter case does not count: the exact name,
// else the one entry whose name differs only in case. Several such entries leave it ambiguous.
QString entryIgnoringCase(const QDir& dir, const QString& name, QDir::Filters filter) {
    // The exact name is tried first. With only "Device.JSON" present, the loop below returns that
    // entry; with both "DEVICE.json" and "Device.json", the result is empty.
    if (dir.exists(name))
        return dir.filePath(name);
    QString found;
    int count = 0;
    for (const QString& entry : dir.entryList(filter | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            found = entry;
            ++count;
        }
    }
    if (count == 1)
        return dir.filePath(found);
    if (count > 1) {
        QLOG_WARN() << "Several entries named" << name << "ignoring case in" << dir.path()
                    << "- none is read";
    }
    return QString();
}

// Model test of matching: a product that creates its device at once takes any model code;
// otherwise a code must have been read and, when the entry names one, be that one.
bool modelFits(const ProductInfo& product, const DeviceIdentification& entry, int model) {
    // For example, an entry with model 7 fits a read code of 7 but not 5, and an entry model below
    // 0 accepts any code that was read.
    if (product.deviceCreateMode == 1)
        return true;
    if (model == DeviceHardwareInfo::NoModelRead)
        return false;
    return entry.model < 0 || entry.model == model;
}

bool nameFits(const DeviceIdentification& entry, const QString& productName) {
    // The entry's name must contain the hardware name, ignoring case: entry "Mouse Pro" fits
    // hardware "mouse". An empty entry name fits every hardware name.
    return entry.name.isEmpty() || entry.name.contains(productName, Qt::CaseInsensitive);
}

} // namespace

IDeviceFactory::IDeviceFactory() {
    // This runs during static initialisation; across source files the language fixes no order, so
    // the registry order is not fixed either.
    deviceFactoryList().push_back(this);
}

IDeviceFactory::~IDeviceFactory() = default;

std::vector<IDeviceFactory*>& IDeviceFactory::deviceFactoryList() {
    static std::vector<IDeviceFactory*> factories;
    return factories;
}

void IDeviceFactory::initialize() {}

QString IDeviceFactory::name() {
    return QStringLiteral("Device");
}

QString IDeviceFactory::dump() {
    // The text is Markdown: a level-2 heading with the factory name, then for each product a
    // level-3 heading numbered from 1, followed by its identification text.
    QString text = QStringLiteral("## 工厂 : ") + name() + QLatin1Char('\n');
    QReadLocker lock(&ProductInfo::dataLock());
    int number = 0;
    for (const ProductInfo& product : products) {
        text += QStringLiteral("### 产品 ") + QString::number(++number) + QLatin1Char('\n');
        text += product.identificationText() + QLatin1Char('\n');
    }
    return text;
}

bool IDeviceFactory::matchProduct(DeviceContext* context) {
    if (!context || !context->device)
        return false;
    DeviceHardwareInfo* hardware = context->device;
    QString message;
    bool hit = false;
    {
        // The lock is held only for the search; the device message is added after it is released.
        QReadLocker lock(&ProductInfo::dataLock());
        for (ProductInfo& product : products) {
            for (DeviceIdentification& entry : product.identifications) {
                // Products and entries are tried in deque order and the first fit wins, so
                // products loaded earlier take precedence.
                const bool fits = modelFits(product, entry, hardware->modelCode()) &&
                                  nameFits(entry, hardware->name);
                // A Bluetooth entry needs the model and name tests plus its uuid inside the
                // hardware's service uuid text; no message is produced for it.
                if (entry.isBluetooth()) {
                    if (!fits || !hardware->serviceUuid.contains(entry.uuid, Qt::CaseInsensitive))
                        continue;
                    QLOG_DEBUG() << "Hit BlueTooth Device " << entry.uuid << hardware->name;
                } else if (fits && hardware->vendorId == entry.vid &&
                           hardware->productId == entry.pid &&
                           (entry.usagePage <= 0 || entry.usagePage == hardware->usagePage)) {
                    // An entry without its own model code is generic and is reported as such;
                    // otherwise the message names the product and the code that was read.
                    if (entry.model < 0)
                        message = LangHelper::getUIString(
                            QStringLiteral("model_on_match"),
                            QStringLiteral("model没有匹配，最终使用通用产品"));
                    else
                        // One pass: a "%N" in the product name stays as it is.
                        message =
                            QStringLiteral("%1 : %2, model : %3")
                                .arg(LangHelper::getUIString(QStringLiteral("model_match"),
                                                             QStringLiteral("设备匹配上产品")),
                                     product.name, QString::number(hardware->modelCode()));
                } else if (entry.ignore) {
                    // An ignore entry that failed the tests above still claims the context, after
                    // writing its own model code into the hardware record.
                    hardware->setModelCode(entry.model);
                } else {
                    continue;
                }
                // The context keeps pointers into the deque. Records are never moved once added,
                // so loading more products leaves these pointers valid.
                context->product = &product;
                context->productInfo = &product;
                context->deviceIdent = &entry;
                hit = true;
                break;
            }
            if (hit)
                break;
        }
    }
    if (!message.isEmpty())
        RunEnv::addDeviceMessage(context, message, true, 3);
    return hit;
}

QString IDeviceFactory::findModelByName(const WinRtBleDevice& device) {
    QReadLocker lock(&ProductInfo::dataLock());
    for (const ProductInfo& product : products) {
        for (const DeviceIdentification& entry : product.identifications) {
            // The entry's uuid is returned, not a model. An entry with an empty name is contained
            // in every device name, so it matches the first time it is reached.
            if (entry.isBluetooth() && device.deviceName.contains(entry.name, Qt::CaseInsensitive))
                return entry.uuid;
        }
    }
    return QString();
}

bool IDeviceFactory::matchIdentification(const hid_device_info* entry) {
    if (!entry)
        return false;
    QReadLocker lock(&ProductInfo::dataLock());
    for (const ProductInfo& product : products) {
        for (const DeviceIdentification& ident : product.identifications) {
            // Only HID entries are checked. The first non-Bluetooth entry marked ignore accepts
            // any enumeration entry, and a usage page below 0 accepts any page.
            if (ident.isBluetooth())
                continue;
            if (ident.ignore)
                return true;
            if (ident.vid == entry->vendor_id && ident.pid == entry->product_id &&
                (ident.usagePage < 0 || ident.usagePage == entry->usage_page))
                return true;
        }
    }
    return false;
}

IDeviceListener* IDeviceFactory::createListener(DeviceContext* context) {
    if (!context || !context->device)
        return nullptr;
    // Bluetooth is tested before the gaming-mouse case, so a Bluetooth gaming mouse gets the
    // Bluetooth listener. The caller owns the new object.
    if (context->device->isBluetooth())
        return new WinRtBleListener(context);
    if (context->device->isGamingMouse())
        return new GameDevListener(context);
    return new HidDeviceListener(context);
}

void IDeviceFactory::init(const QString& kindName) {
    kind = kindName;
    // For kind "mouse" the folders are <data>/Cache/device/mouse, <data>/config/device/cloud/mouse
    // and <data>/config/device/mouse, loaded in that order.
    const QString root = AppHelper::instance()->GetAppDataPath();
    const QString cache = root + QStringLiteral("/Cache/device/") + kind;
    const QString cloud = root + QStringLiteral("/config/device/cloud/") + kind;
    const QString local = root + QStringLiteral("/config/device/") + kind;
    loadKindFolder(cache);
    loadKindFolder(cloud);
    loadKindFolder(local);
    // The cloud folder's common products are never read: the cloud sends specific ones only.
    for (const QString& folder : {cache, local}) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        // Common folders are read after all specific products of the three trees, so a common
        // product is reached only when no earlier one fits.
        const QString common = entryIgnoringCase(dir, kCommon, QDir::Dirs);
        if (!common.isEmpty())
            loadConfigFolder(QFileInfo(common), true);
    }
}

void IDeviceFactory::loadKindFolder(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Name order, ignoring case, fixes the load order, and so the match priority, among sibling
    // product folders.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // Plain files are skipped, and so is the common folder, which init loads last.
        if (!entry.isDir() || entry.fileName().compare(kCommon, Qt::CaseInsensitive) == 0)
            continue;
        loadConfigFolder(entry, true);
    }
}

void IDeviceFactory::loadConfigFolder(const QFileInfo& folder, bool append) {
    const QString file =
        entryIgnoringCase(QDir(folder.absoluteFilePath()), kDeviceJson, QDir::Files);
    if (file.isEmpty())
        return;
    QFile input(file);
    QByteArray bytes;
    if (input.open(QIODevice::ReadOnly))
        bytes = input.readAll();
    const QJsonDocument doc = JsonHelper::Parse(bytes);
    if (!doc.isObject()) {
        QLOG_ERROR_STAT("Failed to load device config:" << file);
        return;
    }
    // Parsing and reading the record stay outside the lock; matching waits only for the insert.
    ProductInfo product;
    ProductInfo::load(product, folder.absoluteFilePath(), doc.object());
    product.configFile = file; // the name as it stands on disk, for the cloud-layout reload
    // The write lock waits for every reader, so a matcher never sees a record being inserted. With
    // append false the product goes in front, ahead of all others.
    QWriteLocker lock(&ProductInfo::dataLock());
    if (append)
        products.push_back(std::move(product));
    else
        products.push_front(std::move(product));
}

void IDeviceFactory::setUpDevice(DeviceContext* context, int deviceType,
                                 const std::function<IDeviceLogic*(DeviceContext*)>& makeLogic,
                                 bool markLinks) {
    if (!context)
        return;
    context->factory = this;
    context->deviceType = deviceType;

    // makeLogic must return a non-null logic, because its thread is read next.
    IDeviceLogic* logic = makeLogic(context);
    // Made on the listener thread, which runs no event loop: timers, queued calls and
    // deleteLater of the logic would never run there. Reports are still handled there.
    QThread* gui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    // Without an application object there is no GUI thread, and the logic stays on the thread that
    // made it.
    if (gui && logic->thread() != gui)
        logic->moveToThread(gui);
    context->logic = logic;

    const QString key = context->device ? context->device->key : QString();
    // A context without a device record gets the setting for an empty key.
    context->setting = DeviceConfigHelper::instance()->initDeviceSetting(key, logic);

    if (context->device && markLinks) {
        const bool ble = context->deviceIdent && context->deviceIdent->isBluetooth();
        // The link status follows the matched entry: Bluetooth when it is a Bluetooth entry, false
        // when there is no entry.
        context->device->setLinks(ble);
    }

    auto* audio = new HidAudioDevice(context);
    if (gui && audio->thread() != gui)
        audio->moveToThread(gui);
    context->audioDevice = audio;
}

int IDeviceFactory::productCount() const {
    QReadLocker lock(&ProductInfo::dataLock());
    return int(products.size());
}

bool IDeviceFactory::anyProductMatches(const QString& name, const QString& uuidText) {
    // One read lock covers every factory, since all products share ProductInfo::dataLock.
    QReadLocker lock(&ProductInfo::dataLock());
    for (IDeviceFactory* factory : deviceFactoryList()) {
        for (ProductInfo& product : factory->products) {
            if (product.getIdentify(name, uuidText))
                return true;
        }
    }
    return false;
}

void initDeviceFactories() {
    // The base initialize does nothing; factories that override it run in registry order.
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList())
        factory->initialize();
}
