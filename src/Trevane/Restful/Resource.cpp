/*
 * Keeps a resource's paths and, per method, its handler and where that handler runs; lookups by
 * method are exact, and an unknown method gets an empty handler and `Runs::OnWorker`.
 */
#include "Resource.h"

namespace Server {

void Resource::setPath(const std::string& path) {
    // Replaces every earlier path.
    m_paths = {path};
}

void Resource::setPaths(const std::set<std::string>& paths) {
    m_paths = paths;
}

void Resource::setMethodHandler(const std::string& method, const Handler& handler, Runs runs) {
    // Setting a method again replaces both its handler and its `Runs`.
    m_handlers[method] = handler;
    m_runs[method] = runs;
}

void Resource::setInlineMethodHandler(const std::string& method, const Handler& handler) {
    setMethodHandler(method, handler, Runs::Inline);
}

Resource::Runs Resource::runs(const std::string& method) const {
    const auto found = m_runs.find(method);
    return found == m_runs.end() ? Runs::OnWorker : found->second;
}

Resource::Handler Resource::methodHandler(const std::string& method) const {
    const auto found = m_handlers.find(method);
    return found == m_handlers.end() ? Handler() : found->second;
}

std::set<std::string> Resource::methods() const {
    std::set<std::string> names;
    for (const auto& entry : m_handlers)
        names.insert(entry.first);
    return names;
}

} // namespace Server
