#pragma once

#include "TrevaneGlobal.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Server {

/// Header names to values, in the order they were given; lookups through `Request` ignore case.
using Headers = std::multimap<std::string, std::string>;

/// One HTTP request as the service received it.
class TREVANE_EXPORT Request {
public:
    Request() = default;
    Request(std::string method, std::string target, Headers headers, std::string body,
            std::string peer);

    const std::string& method() const { return m_method; }
    /// The request target as sent, query string included.
    const std::string& target() const { return m_target; }
    /// The target up to the first "?".
    std::string path() const;
    const Headers& headers() const { return m_headers; }
    bool hasHeader(std::string_view name) const;
    /// The first header of that name, ignoring case; the fallback when there is none.
    std::string header(std::string_view name, const std::string& fallback = {}) const;
    const std::string& body() const { return m_body; }
    /// The peer as "address:port".
    const std::string& peer() const { return m_peer; }

    /// Every query parameter in the order of the query string, percent-decoded to UTF-8 bytes.
    /// A "+" stays a "+"; a malformed escape is kept as it stands.
    std::vector<std::pair<std::string, std::string>> queryParameters() const;
    /// The first parameter of that name; the fallback when there is none.
    std::string queryParameter(std::string_view name, const std::string& fallback = {}) const;

    static std::string percentDecode(std::string_view text);
    static bool equalsIgnoringCase(std::string_view a, std::string_view b);

private:
    std::string m_method;
    std::string m_target;
    Headers m_headers;
    std::string m_body;
    std::string m_peer;
};

} // namespace Server
