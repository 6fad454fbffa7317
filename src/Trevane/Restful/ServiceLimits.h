#pragma once

#include "TrevaneGlobal.h"

#include <chrono>
#include <cstddef>

namespace Server {

/// The bounds that keep one client from holding the service's memory, threads or sockets.
struct TREVANE_EXPORT ServiceLimits {
    /// Request line and headers together; more is answered 431.
    std::size_t maxHeadBytes = 8 * 1024;
    /// More is answered 413; a longer WebSocket message closes its connection with 1009.
    std::size_t maxBodyBytes = 64 * 1024;
    /// From a request's first byte to its last; a slower request is closed unanswered.
    std::chrono::milliseconds requestTimeout{10000};
    /// Open connections; one more is closed as soon as it is accepted.
    std::size_t maxConnections = 256;
    /// Requests waiting for a worker, per worker; more are answered 503.
    std::size_t queuedPerWorker = 4;
};

} // namespace Server
