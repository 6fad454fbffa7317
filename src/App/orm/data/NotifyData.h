#pragma once

#include "DataCore.h"

#include <QVector>

#include <functional>

/// A data object that tells its listeners about every change made through the by-name setters.
class NotifyData : public DataCore {
public:
    using Listener = std::function<void(const QString& name, const QVariant& oldValue,
                                        const QVariant& newValue)>;

    NotifyData() = default;
    /// Copies start without listeners.
    NotifyData(const NotifyData& other) : DataCore(other) {}
    NotifyData& operator=(const NotifyData&) { return *this; }

    using DataCore::setValue;
    void setValue(const QString& name, const QString& text) override;
    void setValue(const QString& name, const QVariant& value) override;

    /// Listeners stay for the object's lifetime.
    void addListener(Listener listener);

protected:
    /// For assignments that take over the source whole: its state word and its listeners.
    void takeStateAndListeners(const NotifyData& other) {
        setState(other.state());
        m_listeners = other.m_listeners;
    }

private:
    void notify(const QString& name, const QVariant& oldValue, const QVariant& newValue);

    QVector<Listener> m_listeners;
};
