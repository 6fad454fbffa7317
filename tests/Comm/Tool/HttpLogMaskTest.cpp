#include "HttpLogMask.h"

#include <gtest/gtest.h>

using HttpRequest::HttpLogMask;

namespace {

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

} // namespace
