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

    const std::set<std::string>& paths() const { return m_paths; }
    /// The handler of that method (exact, upper case as sent), or an empty function.
    Handler methodHandler(const std::string& method) const;
    std::set<std::string> methods() const;

private:
    std::set<std::string> m_paths;
    std::map<std::string, Handler> m_handlers;
};

} // namespace Server
