#pragma once

#include <QMap>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QVariant>

class BaseSetting;
class IDeviceLogic;

/// The per-device settings store: one record per device ever seen, read from the settings
/// folder at start, handed to a connecting device, and written back on every notified change.
/// Records live for the whole run; contexts only point at them.
class DeviceConfigHelper {
public:
    static DeviceConfigHelper* instance();

    /// Reads every "*.json" of the settings folder. Keys already held stay as they are: contexts
    /// point at those records, and a reload must not let stale copies win.
    void loadAll();
    /// The device's record; without one, a new record of the logic's kind (null without a
    /// logic). A stored record of another kind is kept as "<file>.bak" and replaced.
    BaseSetting* initDeviceSetting(const QString& key, IDeviceLogic* logic);
    /// Writes the record to its file; false when the file cannot be written (the old file stays).
    bool saveSetting(BaseSetting* setting);
    /// Writes every record the store held when the call began.
    void saveAll();
    /// The callback of the records handed out: writes the whole record at once.
    void onSettingChanged(BaseSetting* setting, const QString& field, const QVariant& value);

    /// The record held under the key, or null.
    BaseSetting* find(const QString& key) const;

    /// The settings folder, with a trailing "/".
    static QString settingFolder();
    /// The key made fit to be a file name: "/", "\", "%" and control characters percent-encoded.
    static QString fileNameForKey(const QString& key);
    /// The key's settings file; empty when it would not lie inside the settings folder.
    static QString settingPath(const QString& key);

private:
    DeviceConfigHelper() = default;
    void listenTo(BaseSetting* setting);

    mutable QRecursiveMutex m_mutex;
    QMap<QString, BaseSetting*> m_settings;
    QSet<BaseSetting*> m_listened;
};
