/*
 * Keeps one settings record per device key, read from the JSON files of the settings folder and
 * written back whole after each change. loadAll turns each file into a record of the kind its
 * deviceName names. initDeviceSetting hands a record to a device, creating one through the device
 * logic when none is held, and registers a listener whose callback, onSettingChanged, calls
 * saveSetting. File names come from the record key through fileNameForKey and settingPath, and one
 * recursive mutex guards the map, the listened set and each write. Call loadAll before devices
 * connect: it skips keys already held, so a file read after a record was created for its key is
 * ignored.
 */
#include "config/DeviceConfigHelper.h"

#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/IDeviceLogic.h"
#include "device/mouse/common/MouseSetting.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "device/pointer/common/PointerSetting.h"
#include "util/DataRoot.h"
#include "util/LogStat.h"
#include "util/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

#include <memory>

namespace {

// The match is exact and case-sensitive on the three kind names, and any other name, the empty one
// included, gives null; the caller owns the new record.
BaseSetting* recordOfKind(const QString& deviceName, const QJsonObject& object) {
    if (deviceName == QLatin1String("mouse"))
        return new MouseSetting(object);
    if (deviceName == QLatin1String("pointer"))
        return new PointerSetting(object);
    if (deviceName == QLatin1String("zorvikmouse"))
        return new ZorvikMouseSetting(object);
    return nullptr;
}

} // namespace

DeviceConfigHelper* DeviceConfigHelper::instance() {
    static DeviceConfigHelper store;
    return &store;
}

QString DeviceConfigHelper::settingFolder() {
    return DataRoot::dataRoot() + QStringLiteral("/config/setting/");
}

// Escaping '%' keeps encoded names apart from keys that already hold a percent sequence: "a/b"
// becomes "a%2Fb.json", while "a%2Fb" becomes "a%252Fb.json". Dots are kept, and the added suffix
// stops a key such as ".." from naming a parent folder.
QString DeviceConfigHelper::fileNameForKey(const QString& key) {
    QString name;
    name.reserve(key.size() + 5);
    for (const QChar c : key) {
        const ushort u = c.unicode();
        // arg pads to two hex digits and toUpper makes them capitals, so a newline (0x0A) becomes
        // "%0A".
        if (u == '/' || u == '\\' || u == '%' || u < 0x20 || u == 0x7F)
            name += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            name += c;
    }
    return name + QStringLiteral(".json");
}

QString DeviceConfigHelper::settingPath(const QString& key) {
    const QString folder = QDir::cleanPath(settingFolder());
    const QString name = fileNameForKey(key);
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    // The name holds no separator, so this only fails for names the folder cannot hold.
    if (!path.startsWith(folder + QLatin1Char('/')) || QFileInfo(path).fileName() != name)
        return QString();
    return path;
}

void DeviceConfigHelper::loadAll() {
    const QDir folder(settingFolder());
    // Names are sorted case-insensitively, so when two files carry the same key the first in that
    // order is kept and the later ones are skipped below.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        QFile file(info.absoluteFilePath());
        QByteArray content;
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        const QJsonDocument document = QJsonDocument::fromJson(content);
        // Its record is made afresh for the device: the file is kept before that is saved.
        if (document.isNull() && !content.trimmed().isEmpty())
            OwnFiles::noteBroken(info.absoluteFilePath(), QStringLiteral("no JSON text"));
        const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
        // A plain BaseSetting is built only to read the kind name from the object.
        const QString deviceName = BaseSetting(object).deviceName;
        std::unique_ptr<BaseSetting> record(recordOfKind(deviceName, object));
        if (!record) {
            QLOG_WARN() << "setting创建失败: 可能是没有找到对应的设备类型: " << deviceName;
            continue;
        }
        QMutexLocker lock(&m_mutex);
        // An existing key keeps its record, so records already handed out remain the ones in the
        // map; the unique_ptr deletes the newly read duplicate.
        if (m_settings.contains(record->key))
            continue;
        // The key is copied before release because record->key and record.release() as arguments
        // of one call could be evaluated in either order.
        const QString key = record->key;
        m_settings.insert(key, record.release());
    }
}

BaseSetting* DeviceConfigHelper::initDeviceSetting(const QString& key, IDeviceLogic* logic) {
    QMutexLocker lock(&m_mutex);
    BaseSetting* record = m_settings.value(key, nullptr);
    if (record && logic && logic->settingKind() != record->deviceName) {
        // A product that moved to another kind: its logic would read members the stored
        // record lacks. A stored record of the right kind is handed out as it is: building a
        // fresh one would read the product record and log for nothing.
        BaseSetting* fresh = logic->createSetting();
        // If the logic makes no record, the stored record of the other kind is handed out
        // unchanged.
        if (fresh) {
            const QString path = settingPath(key);
            if (!path.isEmpty() && QFile::exists(path)) {
                const QString backup = path + QStringLiteral(".bak");
                QFile::remove(backup);
                QFile::copy(path, backup);
            }
            QLOG_WARN() << "initDeviceSetting - stored setting of kind" << record->deviceName
                        << "does not fit the device kind" << fresh->deviceName << ", key" << key
                        << "; the old file is kept as .bak";
            fresh->key = key;
            m_settings.insert(key, fresh);
            record = fresh;
        }
    }
    if (!record) {
        if (!logic) {
            QLOG_ERROR_STAT("initDeviceSetting  - 没有setting，且没有setting的创建逻辑!");
            return nullptr;
        }
        record = logic->createSetting();
        if (!record)
            return nullptr;
        record->key = key;
        m_settings.insert(key, record);
    }
    listenTo(record);
    return record;
}

void DeviceConfigHelper::listenTo(BaseSetting* setting) {
    // Without this set, a device that connects again would give its record a second listener and
    // every change would be saved twice.
    if (m_listened.contains(setting))
        return;
    m_listened.insert(setting);
    setting->addListener(
        [this, setting](const QString& name, const QVariant&, const QVariant& newValue) {
            onSettingChanged(setting, name, newValue);
        });
}

void DeviceConfigHelper::onSettingChanged(BaseSetting* setting, const QString& field,
                                          const QVariant& value) {
    QLOG_DEBUG() << "Save Setting Change: " << field << value.toString();
    saveSetting(setting);
}

bool DeviceConfigHelper::saveSetting(BaseSetting* setting) {
    if (!setting)
        return false;
    // The lock is held across the whole write, so saves of different records never interleave;
    // being recursive, it can be taken again by a thread that already holds it.
    QMutexLocker lock(&m_mutex);
    const QString path = settingPath(setting->key);
    if (path.isEmpty()) {
        QLOG_WARN() << "Setting not saved: its key names no file in the settings folder:"
                    << setting->key;
        return false;
    }
    QDir().mkpath(settingFolder());
    if (!OwnFiles::keepBeforeWrite(path)) {
        QLOG_WARN() << "Setting not saved: the broken file it would replace cannot be kept:"
                    << path;
        return false;
    }
    const QByteArray bytes = setting->toJson(true);
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    // A short write (a full disc, a size limit) sets no error on the file, and commit would
    // put the truncated copy in place of the old file: check the count and the flush.
    if (written && (file.write(bytes) != bytes.size() || !file.flush())) {
        file.cancelWriting();
        written = false;
    }
    if (!written || !file.commit()) {
        QLOG_WARN() << "Setting not saved, the old file stays:" << path << file.errorString();
        return false;
    }
    return true;
}

void DeviceConfigHelper::saveAll() {
    QMap<QString, BaseSetting*> copy;
    {
        QMutexLocker lock(&m_mutex);
        // The map is copied under the lock and saved without holding it; each saveSetting locks on
        // its own, and records added after the copy wait for a later save.
        copy = m_settings;
    }
    for (BaseSetting* setting : qAsConst(copy))
        saveSetting(setting);
}

BaseSetting* DeviceConfigHelper::find(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_settings.value(key, nullptr);
}
