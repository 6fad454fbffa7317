#pragma once

#include "KestleGlobal.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

class QObject;

namespace Kestle {

/// A vector of owned object pointers, deleted with the vector.
template <typename T> class VectorWithDestructor : public QVector<T*> {
public:
    using QVector<T*>::QVector;
    VectorWithDestructor() = default;
    VectorWithDestructor(const VectorWithDestructor&) = delete;
    VectorWithDestructor& operator=(const VectorWithDestructor&) = delete;
    ~VectorWithDestructor() { qDeleteAll(*this); }
};

/// Small JSON toolbox: a tolerant parser and compact writers.
class KESTLE_EXPORT JsonHelper {
public:
    static JsonHelper* Get();

    /// Parses JSON text; a JSON text that was itself escaped and quoted as a string also parses.
    QJsonDocument Parse(const QByteArray& text);
    QJsonDocument Parse(const QString& text);

    QByteArray GetJson(const QJsonArray& array);
    QByteArray GetJson(QString key, QString value);
    QByteArray GetJson(QString key1, QString value1, QString key2, QString value2);
    QByteArray GetJson(QStringList keys, QStringList values);

    /// Copies the Qt properties the object's own class declares (not inherited ones).
    void FillJson(QObject* object, QJsonObject& json);
    void FillJson(QSharedPointer<VectorWithDestructor<QObject>> objects, QJsonArray& array);

private:
    static JsonHelper m_instance;
};

} // namespace Kestle
