/*
 * Checks how Request parses its target and headers: query parameters keep their order and only
 * percent escapes are decoded, the path ends at the query, and header lookup ignores case. Every
 * request comes from requestFor, so each test sees the same three headers.
 */
#include "Restful/Request.h"

#include <gtest/gtest.h>

using Server::Request;
using Parameters = std::vector<std::pair<std::string, std::string>>;

namespace {
// The two headers differ only in case, so a lookup shows which one wins. The tests below expect
// the first one given.
Request requestFor(const std::string& target) {
    return Request("GET", target,
                   {{"Content-Type", "text/plain"}, {"X-Twice", "first"}, {"x-twice", "second"}},
                   {}, "127.0.0.1:1");
}
} // namespace

TEST(RequestTest, QueryParametersKeepOrderAndDecodeOnlyPercentEscapes) {
    struct Case {
        const char* target;
        Parameters expected;
    };
    // A "+" stays a plus while "%2B" becomes one, so "a+b%2Bc" gives "a+b+c". Bad escapes such as
    // "%zz" or a cut-off "%4" are kept as they are. The empty pair between "&&" is dropped.
    // Escapes are decoded after splitting, so "%3D" and "%26" split nothing. "#" ends the query.
    const Case cases[] = {
        {"/api/x", {}},
        {"/api/x?", {}},
        {"/api/x?x=1&x=2", {{"x", "1"}, {"x", "2"}}},
        {"/api/x?b=2&a=1", {{"b", "2"}, {"a", "1"}}},
        {"/api/x?q=%E4%BD%A0%E5%A5%BD", {{"q", "\xE4\xBD\xA0\xE5\xA5\xBD"}}},
        {"/api/x?q=a+b%2Bc", {{"q", "a+b+c"}}},
        {"/api/x?q=%zz%4&r=%41", {{"q", "%zz%4"}, {"r", "A"}}},
        {"/api/x?flag&&k=", {{"flag", ""}, {"k", ""}}},
        {"/api/x?k%3D=v%26w", {{"k=", "v&w"}}},
        {"/api/x?k=v#frag", {{"k", "v"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestFor(c.target).queryParameters(), c.expected) << c.target;
}

TEST(RequestTest, PathStopsAtQueryAndHeadersIgnoreCase) {
    const Request request = requestFor("/api/app/appInfo?x=1");
    EXPECT_EQ(request.path(), "/api/app/appInfo");
    EXPECT_EQ(request.header("content-type"), "text/plain");
    EXPECT_EQ(request.header("X-TWICE"), "first");
    EXPECT_TRUE(request.hasHeader("CONTENT-TYPE"));
    // The second argument is returned only when the name is absent, here and for queryParameter
    // below.
    EXPECT_EQ(request.header("Missing", "fallback"), "fallback");
    EXPECT_EQ(request.queryParameter("x"), "1");
    EXPECT_EQ(request.queryParameter("y", "none"), "none");
}
