#include "Resource.h"

namespace Server {

void Resource::setPath(const std::string& path) {
    m_paths = {path};
}

void Resource::setPaths(const std::set<std::string>& paths) {
    m_paths = paths;
}

void Resource::setMethodHandler(const std::string& method, const Handler& handler) {
    m_handlers[method] = handler;
    m_inline.erase(method);
}

void Resource::setInlineMethodHandler(const std::string& method, const Handler& handler) {
    m_handlers[method] = handler;
    m_inline.insert(method);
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
