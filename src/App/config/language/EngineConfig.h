#pragma once

#include "config/language/Engines.h"

#include <QString>
#include <QVector>

/// One cloud engine: its endpoints in order and the credentials of its service.
class EngineConfig {
public:
    EngineConfig() = default;
    /// The id falls back to the appId; an empty url is not kept.
    EngineConfig(const QString& id, const QString& url, const QString& appId, const QString& appKey,
                 const QString& appSecret, const QString& desc, Engines::EngineType type,
                 Engines::EngineCatetory category);
    virtual ~EngineConfig() = default;

    /// Whether the engine is reached through the maker's relay server.
    virtual bool isTransfer() const { return false; }
    /// The url at the index; an error and an empty text when there is none.
    QString getUrl(int index) const;
    /// Log text; credentials show only as set ("***") or not set, never as themselves.
    virtual QString toString(bool detailed) const;
    /// "<id>,<type name>".
    QString key() const;

    QVector<QString> urls;
    QString id;
    QString appId;
    QString appKey;
    QString appSecret;
    QString desc;
    Engines::EngineCatetory category = Engines::CATEGORY_UNKNOWN;
    Engines::EngineType type = Engines::ENGINE_UNKNOWN;
};
