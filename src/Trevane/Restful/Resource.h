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

    void setPath(const std::string& path);
    void setPaths(const std::set<std::string>& paths);
    void setMethodHandler(const std::string& method, const Handler& handler);
    /// As `setMethodHandler`, for a handler that answers at once and never waits: it runs on
    /// the I/O thread that read the request, without the hop to a worker and back.
    void setInlineMethodHandler(const std::string& method, const Handler& handler);

    const std::set<std::string>& paths() const { return m_paths; }
    /// The handler of that method (exact, upper case as sent), or an empty function.
    Handler methodHandler(const std::string& method) const;
    std::set<std::string> methods() const;
    bool runsInline(const std::string& method) const { return m_inline.count(method) > 0; }

private:
    std::set<std::string> m_paths;
    std::map<std::string, Handler> m_handlers;
    std::set<std::string> m_inline;
};

} // namespace Server
