/*
 * Holds one query's answer. The constructors set the request name and a default message. error and
 * the success overloads fill in code, message and a payload, and return the same object for
 * chaining. toJson writes it all out.
 */
#include "RestfulResult.h"

#include <QJsonDocument>

namespace {
const QString kUnknown = QStringLiteral("未知");
}

// code stays -1 until error or success is called.
RestfulResult::RestfulResult() : message(kUnknown) {}

RestfulResult::RestfulResult(const QString& request) : request(request), message(kUnknown) {}

RestfulResult& RestfulResult::error(int code, const QString& message, const QString& data) {
    this->code = code;
    this->message = message;
    this->data = data;
    return *this;
}

RestfulResult& RestfulResult::success(const QString& message, const QString& data) {
    code = 0;
    this->message = message;
    this->data = data;
    return *this;
}

// The success overloads do not clear the other payloads, and toJson prefers data, then object,
// then array. Text set earlier therefore wins over a later array or object.
RestfulResult& RestfulResult::success(const QString& message, const QJsonArray& array) {
    code = 0;
    this->message = message;
    this->array = array;
    return *this;
}

RestfulResult& RestfulResult::success(const QString& message, const QJsonObject& object) {
    code = 0;
    this->message = message;
    this->object = object;
    return *this;
}

QString RestfulResult::toJson(bool dataAsText) const {
    QJsonObject json;
    json.insert(QStringLiteral("request"), request);
    json.insert(QStringLiteral("code"), code);
    json.insert(QStringLiteral("message"), message);
    const QString dataKey = QStringLiteral("data");
    // If every payload is empty, the data key is left out entirely.
    if (!data.isEmpty()) {
        json.insert(dataKey, data);
    } else if (!object.isEmpty()) {
        if (dataAsText)
            json.insert(dataKey,
                        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        else
            json.insert(dataKey, object);
    } else if (!array.isEmpty()) {
        if (dataAsText)
            json.insert(dataKey,
                        QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        else
            json.insert(dataKey, array);
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
