#pragma once

#include <string>
#include <string_view>

/// Text from a client as it may go into a log line: control bytes become "%XX", so one
/// event stays one line.
std::string PrintableText(std::string_view text);
