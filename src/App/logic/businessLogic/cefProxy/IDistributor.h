#pragma once

#include "RestfulResult.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

/// The process-wide registry of the queries pages and REST clients call by name.
class IDistributor {
public:
    using Handler = std::function<RestfulResult(QList<QVariant>*, QMap<QString, QVariant>*)>;

    /// 1 for a query, 0 for a method; names are kept trimmed and compared case-sensitively.
    struct Key {
        int kind = 1;
        QString name;
        bool operator<(const Key& other) const;
    };

    /// One registered query. Shared, so a caller that found it may finish with it after
    /// `clear` has emptied the registry.
    struct Entry {
        int kind = 1;
        QString name;
        QString description;
        Handler handler;
        bool runOnMainThread = false;
    };
    using EntryPtr = std::shared_ptr<const Entry>;

    static IDistributor& instance();

    /// The first registration of a name wins; a later one is logged and dropped.
    void registerQuery(const QString& name, const QString& description, const Handler& handler,
                       bool runOnMainThread);
    /// The entry under the trimmed name, or null.
    EntryPtr find(int kind, const QString& name) const;
    void clear();
    /// A snapshot of every entry in key order.
    QList<EntryPtr> entries() const;
    int size() const;

private:
    IDistributor() = default;
};
