/*
 * Checks HttpLogMask, which hides secrets in text bound for the log. maskJson replaces values
 * found under secret-like member names with "***" and returns input that is not JSON as it came.
 * maskUrl replaces the values of signing query parameters and keeps every other byte of the URL.
 */
#include "HttpLogMask.h"

#include <gtest/gtest.h>

using HttpRequest::HttpLogMask;

namespace {

// A null value under a secret name is masked too; a "value" member is masked only when a
// secret-named member sits beside it; everything nested under a secret name, inside lists and
// objects alike, is masked.
TEST(HttpLogMaskTest, JsonSecretsAreHiddenAndTheRestKept) {
    const struct {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"a secret-named member", R"({"a":1,"token":"t"})", R"({"a":1,"token":"***"})"},
        {"an OAuth token object",
         R"({"datas":{"access_token":null,"expiration":"e","refreshToken":{"value":"R"},"value":"A"}})",
         R"({"datas":{"access_token":"***","expiration":"e","refreshToken":{"value":"***"},"value":"***"}})"},
        {"a value without a secret beside it", R"({"name":"n","value":"v"})",
         R"({"name":"n","value":"v"})"},
        {"a list under a secret name", R"({"keys":["a",{"b":"c"}]})",
         R"({"keys":["***",{"b":"***"}]})"},
        {"not JSON", "token=abc", "token=abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpLogMask::maskJson(c.in), c.out);
    }
}

// Only checksum, authorization and signature values are replaced, each up to the next '&'; other
// values, even ones holding '=', '+', '/' or '%', are left as they were.
TEST(HttpLogMaskTest, SignedQueriesKeepTheirOtherValues) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"wss://h/v1/aiui?appid=A&checksum=c0ffee&curtime=1&param=e30=",
         "wss://h/v1/aiui?appid=A&checksum=***&curtime=1&param=e30="},
        {"wss://h/v2/iat?authorization=YXBp+/==&host=h&date=Tue%2C%2015",
         "wss://h/v2/iat?authorization=***&host=h&date=Tue%2C%2015"},
        {"https://h/p?signature=s&a=1", "https://h/p?signature=***&a=1"},
        {"https://h/p", "https://h/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(HttpLogMask::maskUrl(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
}

} // namespace
