#pragma once

#include "TrevaneGlobal.h"

#include <chrono>
#include <cstddef>

namespace Server {

/// The bounds that keep one client from holding the service's memory, threads or sockets.
struct TREVANE_EXPORT ServiceLimits {
    /// Request line and headers together; more is answered 431.
    std::size_t maxHeadBytes = std::size_t{8} * 1024;
    /// More is answered 413; a longer WebSocket message closes its connection with 1009.
    std::size_t maxBodyBytes = std::size_t{64} * 1024;
    /// From a request's first byte to its last; a slower request is closed unanswered.
    std::chrono::milliseconds requestTimeout{10000};
    /// From accepting a connection to its whole first request, however it trickles in.
    std::chrono::milliseconds firstRequestTimeout{5000};
    /// Open connections; one more is closed as soon as it is accepted.
    std::size_t maxConnections = 256;
    /// Connections whose request has not yet passed the checks (origin, host, access token):
    /// past this share of `maxConnections` the oldest of them is closed for a new one, so
    /// clients that never authenticate cannot keep a caller with the token out.
    std::size_t maxUnadmitted = 64;
    /// A WebSocket connection from which nothing arrives this long, not even the answer to the
    /// ping sent to it halfway through, is closed.
    std::chrono::milliseconds webSocketIdleTimeout{60000};
    /// Requests waiting for a worker, per worker; more are answered 503.
    std::size_t queuedPerWorker = 4;
    /// A handler that may run inline does so once it has run within this time
    /// `quickRunsBeforeInline` times in a row on the workers; a slower run after that sends it
    /// back to the workers for the rest of the run.
    std::chrono::microseconds quickHandlerTime{2000};
    int quickRunsBeforeInline = 8;
};

} // namespace Server
