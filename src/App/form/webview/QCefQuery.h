#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

/// One page query in flight: the request text the page sent and the answer the bridge sets.
class QCefQuery {
public:
    QCefQuery() = default;
    QCefQuery(const QString& request, int64_t id);

    const QString& request() const { return m_request; }
    int64_t id() const { return m_id; }

    void setResponseResult(bool success, const QString& response, int error = 0);
    bool result() const { return m_success; }
    const QString& response() const { return m_response; }
    int error() const { return m_error; }

    /// Makes the type and int64_t usable in queued signal connections; idempotent.
    static void registerMetaTypes();

private:
    QString m_request;
    int64_t m_id = 0;
    bool m_success = false;
    QString m_response;
    int m_error = 0;
};

Q_DECLARE_METATYPE(QCefQuery)
