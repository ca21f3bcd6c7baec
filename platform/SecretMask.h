#pragma once

#include <string>
#include <string_view>

/// Hides the values of secrets in a text before it is logged or traced: every value whose
/// key names a token, password, secret, ticket, session or signature ("token": "abc",
/// pwd=abc, accessToken: abc) becomes "***". Keys match without regard to case; the rest of
/// the text is kept as it is, so JSON stays JSON.
std::string MaskSecrets(std::string_view text);
