#pragma once

#include "TrevaneGlobal.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Server {

class Session;

/// A set of paths and the handlers of the methods they answer. Filled before it is published.
class TREVANE_EXPORT Resource {
public:
    using Handler = std::function<void(const std::shared_ptr<Session>)>;

    /// Where a method's handler runs when the service has workers (without workers, every
    /// handler runs on the service's I/O threads).
    enum class Runs {
        /// On a worker: the handler may wait (on the GUI thread, a peer, a timer).
        OnWorker,
        /// On the I/O thread that read the request, without the hop to a worker and back:
        /// a handler that answers at once and never waits.
        Inline,
        /// On a worker until it has run quickly several times in a row, then inline; a slow
        /// run after that sends it back to the workers for the rest of the run.
        InlineWhileQuick,
    };

    void setPath(const std::string& path);
    void setPaths(const std::set<std::string>& paths);
    void setMethodHandler(const std::string& method, const Handler& handler,
                          Runs runs = Runs::OnWorker);
    /// `setMethodHandler` with `Runs::Inline`.
    void setInlineMethodHandler(const std::string& method, const Handler& handler);

    const std::set<std::string>& paths() const { return m_paths; }
    /// The handler of that method (exact, upper case as sent), or an empty function.
    Handler methodHandler(const std::string& method) const;
    std::set<std::string> methods() const;
    /// Where the handler of that method runs; `Runs::OnWorker` for a method without one.
    Runs runs(const std::string& method) const;

private:
    std::set<std::string> m_paths;
    std::map<std::string, Handler> m_handlers;
    std::map<std::string, Runs> m_runs;
};

} // namespace Server
