/*
 * Builds a fault's log text by collecting one part for each setting that is in force, then joining
 * the parts with commas.
 */
#include "app/serve/ResourceFault.h"

#include <vector>

#include <fmt/format.h>

std::string ResourceFault::Describe() const {
    std::vector<std::string> parts;
    if (delay.count() > 0) {
        parts.push_back(fmt::format("delay {}ms", delay.count()));
    }
    if (stall) {
        parts.emplace_back("stall");
    }
    if (status != 0) {
        parts.push_back(fmt::format("status {}", status));
    }
    // Tests presence, not length: a body set to empty text still gives "body 0".
    if (body) {
        parts.push_back(fmt::format("body {}", body->size()));
    }
    // Zero is a real setting here and below; only a negative value means off.
    if (zeros >= 0) {
        parts.push_back(fmt::format("{}zeros {}", chunked ? "chunked " : "", zeros));
    }
    if (cutAfter >= 0) {
        parts.push_back(fmt::format("cut {}", cutAfter));
    }
    if (stallAfter >= 0) {
        parts.push_back(fmt::format("stall after {}", stallAfter));
    }
    std::string text;
    for (const std::string& part : parts) {
        // A 200 ms delay with status 503 gives "delay 200ms, status 503".
        text += text.empty() ? part : ", " + part;
    }
    return text.empty() ? "none" : text;
}
