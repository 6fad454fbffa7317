/*
 * Subscribes to the PropertiesChanged signal of one device object on the system bus. Each change
 * of the device interface's Connected property goes to every added handler, in the order the
 * handlers were added.
 */
#include "BluezPropertiesListener.h"

#include "BluezObjectTree.h"

#include <QDBusConnection>

BluezPropertiesListener::BluezPropertiesListener(const QString& devicePath, QObject* parent)
    : QObject(parent) {
    // The slot signature takes the signal's three arguments: the interface name, the changed
    // properties and the invalidated names.
    QDBusConnection::systemBus().connect(
        BluezObjectTree::Service, devicePath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), this,
        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

void BluezPropertiesListener::addHandler(std::function<void(bool)> handler) {
    m_handlers.push_back(std::move(handler));
}

void BluezPropertiesListener::onPropertiesChanged(const QString& interface,
                                                  const QVariantMap& changed, const QStringList&) {
    if (interface != BluezObjectTree::DeviceInterface)
        return;
    // A change list without Connected calls no handler.
    const auto it = changed.find(QStringLiteral("Connected"));
    if (it == changed.end())
        return;
    const bool connected = it->toBool();
    // A handler may add another one; iterate over a copy.
    const auto handlers = m_handlers;
    for (const auto& handler : handlers)
        handler(connected);
}
