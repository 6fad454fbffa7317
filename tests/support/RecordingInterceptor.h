/*
 * A test interceptor that appends "success:<body>", "fail:<body>:<error>" or "complete" to a
 * caller-owned list, which must outlive it.
 */
#pragma once

#include "orm/http/IHttpInterceptor.h"

#include <QStringList>

namespace testhttp {

/// Writes down which of its operations ran, in order; counts live instances.
class RecordingInterceptor : public HttpRequest::IHttpInterceptor {
public:
    explicit RecordingInterceptor(QStringList* events, HttpRequest::HttpClient* client = nullptr)
        : IHttpInterceptor(client, nullptr), m_events(events) {
        ++alive;
    }
    ~RecordingInterceptor() override { --alive; }

    void onSuccess(const QString& body) override { m_events->append("success:" + body); }
    void onFail(const QString& body, int error) override {
        m_events->append(QStringLiteral("fail:%1:%2").arg(body).arg(error));
    }
    void onComplete() override { m_events->append("complete"); }

    // Raised in the constructor and lowered in the destructor, so a test can check that every
    // interceptor was destroyed.
    static inline int alive = 0;

private:
    QStringList* m_events;
};

} // namespace testhttp
