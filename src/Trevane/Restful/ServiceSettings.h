#pragma once

#include "Request.h"
#include "ServiceLimits.h"

#include <chrono>
#include <set>
#include <string>

namespace Server {

/// How a `Service` listens and what it demands of a request before a handler sees it.
class TREVANE_EXPORT ServiceSettings {
public:
    /// 0 asks the system for a free port (`Service::port` tells which); the service only ever
    /// listens on 127.0.0.1.
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }

    /// 0 runs handlers on the service thread; n runs them on n threads of their own.
    void setWorkerLimit(unsigned limit) { m_workerLimit = limit; }
    unsigned workerLimit() const { return m_workerLimit; }

    /// Threads that run the connections' I/O (reading, routing, writing), at least 1. With
    /// several, each connection's own steps still run one at a time; handlers on the service
    /// thread (worker limit 0) and inline handlers may then run on any of them at once.
    void setIoThreads(unsigned threads) { m_ioThreads = threads < 1 ? 1 : threads; }
    unsigned ioThreads() const { return m_ioThreads; }

    /// Sent with every answer.
    void setDefaultHeaders(const Headers& headers) { m_defaultHeaders = headers; }
    const Headers& defaultHeaders() const { return m_defaultHeaders; }

    /// Origins whose requests are served; a request with any other "Origin" gets 403. Requests
    /// without "Origin" (not from a browser page) are served.
    void setAllowedOrigins(const std::set<std::string>& origins) { m_allowedOrigins = origins; }
    const std::set<std::string>& allowedOrigins() const { return m_allowedOrigins; }

    /// Sent, with "Access-Control-Allow-Origin" naming the origin and "Vary: Origin", on every
    /// answer to a request from an allowed origin. Empty: no CORS headers at all.
    void setCorsHeaders(const Headers& headers) { m_corsHeaders = headers; }
    const Headers& corsHeaders() const { return m_corsHeaders; }

    /// Refuses (403) a "Host" other than 127.0.0.1 or localhost with the service's port, which
    /// is what a page reaching us through a rebound DNS name sends.
    void setHostCheck(bool on) { m_hostCheck = on; }
    bool hostCheck() const { return m_hostCheck; }

    /// When not empty, every request but OPTIONS must carry it in "accessToken" or in
    /// "Authorization: Bearer …"; otherwise it gets 401 and no handler runs.
    void setAccessToken(const std::string& token) { m_accessToken = token; }
    const std::string& accessToken() const { return m_accessToken; }

    /// How long an idle connection may wait before it sends a request.
    void setConnectionTimeout(std::chrono::milliseconds timeout) { m_connectionTimeout = timeout; }
    std::chrono::milliseconds connectionTimeout() const { return m_connectionTimeout; }

    void setLimits(const ServiceLimits& limits) { m_limits = limits; }
    const ServiceLimits& limits() const { return m_limits; }

private:
    int m_port = 80;
    unsigned m_workerLimit = 0;
    unsigned m_ioThreads = 1;
    Headers m_defaultHeaders;
    std::set<std::string> m_allowedOrigins;
    Headers m_corsHeaders;
    bool m_hostCheck = false;
    std::string m_accessToken;
    std::chrono::milliseconds m_connectionTimeout{5000};
    ServiceLimits m_limits;
};

} // namespace Server
