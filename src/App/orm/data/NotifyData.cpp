#include "NotifyData.h"

void NotifyData::setValue(const QString& name, const QString& text) {
    const QVariant oldValue = value(name);
    const QVariant newValue(text);
    if (oldValue == newValue)
        return;
    // Only a value that was really stored is news: a destroyed object, an unknown name or a
    // member that already held the value tells nobody.
    if (storeText(name, text))
        notify(name, oldValue, newValue);
}

void NotifyData::setValue(const QString& name, const QVariant& newValue) {
    const QVariant oldValue = value(name);
    if (oldValue == newValue)
        return;
    if (storeVariant(name, newValue))
        notify(name, oldValue, newValue);
}

void NotifyData::addListener(Listener listener) {
    m_listeners.append(std::move(listener));
}

void NotifyData::notify(const QString& name, const QVariant& oldValue, const QVariant& newValue) {
    // A listener added while we notify is first called on the next change.
    const QVector<Listener> snapshot = m_listeners;
    for (const Listener& listener : snapshot)
        listener(name, oldValue, newValue);
}
