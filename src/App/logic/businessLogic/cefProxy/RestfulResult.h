#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

/// The record every query handler returns and the bridge and REST form send back as JSON.
class RestfulResult {
public:
    RestfulResult();
    explicit RestfulResult(const QString& request);

    RestfulResult& error(int code, const QString& message, const QString& data = QString());
    RestfulResult& success(const QString& message, const QString& data = QString());
    RestfulResult& success(const QString& message, const QJsonArray& array);
    RestfulResult& success(const QString& message, const QJsonObject& object);

    /// Compact JSON; the first non-empty payload of data, object, array becomes "data", as a
    /// text when dataAsText (pages parse it again) or nested JSON otherwise.
    QString toJson(bool dataAsText) const;

    int code = -1;
    QString request;
    QString message;
    QString data;
    QJsonObject object;
    QJsonArray array;
};
