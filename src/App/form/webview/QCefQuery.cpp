/*
 * Holds one page query's request text and id, plus the answer the bridge sets.
 */
#include "QCefQuery.h"

QCefQuery::QCefQuery(const QString& request, int64_t id) : m_request(request), m_id(id) {}

void QCefQuery::setResponseResult(bool success, const QString& response, int error) {
    m_success = success;
    m_response = response;
    m_error = error;
}

// Registering under these exact names lets queued connections carry both types.
void QCefQuery::registerMetaTypes() {
    qRegisterMetaType<QCefQuery>("QCefQuery");
    qRegisterMetaType<int64_t>("int64_t");
}
