/*
 * Runs MaskSecrets over a table of JSON, query strings and plain text: the value of a secret key
 * becomes ***, and all other text has to come back unchanged.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/SecretMask.h"

namespace {

TEST(MaskSecrets, HidesTheValuesOfSecretKeysOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Keys also match inside a longer name, as in accessToken. An escaped quote does not end the
    // value, and a masked number gains quotes so that the JSON stays valid.
    const Case cases[] = {
        {R"({"userId":"10001","token":"tk-9f2"})", R"({"userId":"10001","token":"***"})"},
        {R"({"accessToken" : "a\"b", "code": 0})", R"({"accessToken" : "***", "code": 0})"},
        {R"({"Password":"p","nested":{"refresh_token":"r"}})",
         R"({"Password":"***","nested":{"refresh_token":"***"}})"},
        {R"({"sessionTicket": 12345})", R"({"sessionTicket": "***"})"},
        {"user=veldor&pwd=secret1&x=1", "user=veldor&pwd=***&x=1"},
        {"sign: abc123 then more", "sign: *** then more"},
        // No value, or not a key: left alone.
        {"token", "token"},
        {"the token expired", "the token expired"},
        {R"({"token":)", R"({"token":)"},
        {R"({"token":"never closed)", R"({"token":"***")"},
        {R"({"code":-2,"msg":"cancelled"})", R"({"code":-2,"msg":"cancelled"})"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskSecrets(c.in), c.out) << c.in;
    }
}

}  // namespace
