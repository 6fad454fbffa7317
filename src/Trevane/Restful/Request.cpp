/*
 * Holds one received HTTP request and answers questions about it: its path, headers looked up
 * without regard to ASCII case, and its query string split into percent-decoded name and value
 * pairs. Each query lookup parses the target again, so nothing is cached.
 */
#include "Request.h"

namespace Server {

namespace {
// The value 0..15 of one hex digit of either case; -1 for any other character, which tells
// `percentDecode` to keep the escape as it stands.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ASCII-only folding: bytes outside 'A'..'Z', UTF-8 included, pass unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

Request::Request(std::string method, std::string target, Headers headers, std::string body,
                 std::string peer)
    : m_method(std::move(method)), m_target(std::move(target)), m_headers(std::move(headers)),
      m_body(std::move(body)), m_peer(std::move(peer)) {}

std::string Request::path() const {
    // Without a "?", `find` gives npos and `substr` keeps the whole target.
    return m_target.substr(0, m_target.find('?'));
}

bool Request::hasHeader(std::string_view name) const {
    for (const auto& entry : m_headers)
        if (equalsIgnoringCase(entry.first, name))
            return true;
    return false;
}

std::string Request::header(std::string_view name, const std::string& fallback) const {
    for (const auto& entry : m_headers)
        if (equalsIgnoringCase(entry.first, name))
            return entry.second;
    return fallback;
}

std::vector<std::pair<std::string, std::string>> Request::queryParameters() const {
    std::vector<std::pair<std::string, std::string>> parameters;
    const auto mark = m_target.find('?');
    if (mark == std::string::npos)
        return parameters;
    std::string_view query(m_target);
    query.remove_prefix(mark + 1);
    // A fragment is never part of the query.
    query = query.substr(0, query.find('#'));
    // Empty pairs, as between "&&", are skipped, and a pair without "=" gets an empty value. Name
    // and value are decoded apart, so an escaped "=" or "&" stays data: "?a=%41&&b" gives (a, A)
    // and (b, empty).
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos)
                parameters.emplace_back(percentDecode(pair), std::string());
            else
                parameters.emplace_back(percentDecode(pair.substr(0, equals)),
                                        percentDecode(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return parameters;
}

std::string Request::queryParameter(std::string_view name, const std::string& fallback) const {
    // Names are compared after decoding and with case, so "%61" matches "a" but "A" does not.
    for (auto& parameter : queryParameters())
        if (parameter.first == name)
            return std::move(parameter.second);
    return fallback;
}

std::string Request::percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters, so a "%" among the last two is copied as it is.
        // "%41" gives 4*16+1 = 65, an "A"; "%4g" is kept as three characters.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

bool Request::equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace Server
