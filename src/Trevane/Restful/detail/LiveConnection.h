#pragma once

namespace Server {

/// A connection the service closes when it stops.
class LiveConnection {
public:
    virtual ~LiveConnection() = default;
    /// Once the I/O threads have stopped: closes the socket without calling any handler.
    virtual void shutdown() = 0;
};

} // namespace Server
