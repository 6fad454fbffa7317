#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

/// Follows one device object's "Connected" property on the system bus. Lives on the
/// Bluetooth thread; handlers are added and called there.
class BluezPropertiesListener : public QObject {
    Q_OBJECT
public:
    explicit BluezPropertiesListener(const QString& devicePath, QObject* parent = nullptr);

    void addHandler(std::function<void(bool connected)> handler);

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    std::vector<std::function<void(bool)>> m_handlers;
};
