/*
 * Checks how JSON text becomes a BuildSettings value: members that are present replace the
 * defaults, and one bad member fails the whole parse. Parse and Load report failure the same way,
 * with an empty result and a reason in the error string.
 */
#include <gtest/gtest.h>

#include "startup/release/BuildSettings.h"

namespace {

TEST(BuildSettings, MembersOverrideDefaultsAndOthersKeepThem) {
    std::string error;
    auto s = BuildSettings::Parse(
        R"({"resourceHost": "res.example:81", "scriptKey": "000102030405060708090a0b0c0d0e0f",
            "scramblerCorrected": 3, "fetchTimeoutSeconds": 0.5})",
        &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->resourceHost, "res.example:81");
    // The hex digits are read in pairs, so the last pair, "0f", is byte 15.
    EXPECT_EQ(s->scriptKey[15], 0x0f);
    EXPECT_EQ(s->scramblerCorrected, 3);
    EXPECT_EQ(s->fetchTimeoutSeconds, 0.5);
    // Compared with a default-constructed object, so this holds whatever the default code is.
    EXPECT_EQ(s->maintenanceSkipCode, BuildSettings{}.maintenanceSkipCode);
    EXPECT_EQ(s->bundleStallSeconds, 30.0);
}

TEST(BuildSettings, BadSettingsAreRefusedWithoutQuotingSecrets) {
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "settings must be a JSON object"},
        {R"({"scriptKey": "secret-but-short"})", "\"scriptKey\" must be 32 hex digits"},
        {R"({"resourceHost": 5})", "\"resourceHost\" must be a string"},
        {R"({"resourceHost": ""})", "\"resourceHost\" must not be empty"},
        {R"({"scramblerCorrected": -1})",
         "\"scramblerCorrected\" must be an integer from 0 to 1000000"},
        // The tap grid has no 0, so a code with one could never be entered.
        {R"({"maintenanceSkipCode": "246810"})",
         "\"maintenanceSkipCode\" must be 1 to 6 digits from 1 to 9"},
        {R"({"maintenanceSkipCode": "1234567"})",
         "\"maintenanceSkipCode\" must be 1 to 6 digits from 1 to 9"},
        // 0 would turn the limit off rather than fail at once.
        {R"({"fetchTimeoutSeconds": 0})",
         "\"fetchTimeoutSeconds\" must be a number of seconds above 0, at most 86400"},
        {R"({"bundleStallSeconds": "30"})",
         "\"bundleStallSeconds\" must be a number of seconds above 0, at most 86400"},
    };
    for (const auto& [text, reason] : cases) {
        // A fresh string for each case, so a message left by the case before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(BuildSettings::Parse(text, &error)) << text;
        EXPECT_EQ(error, reason);
        // The message names the member and its rule but not the rejected value. Only the short key
        // case has this text in its input.
        EXPECT_EQ(error.find("secret-but-short"), std::string::npos);
    }
    std::string error;
    EXPECT_FALSE(BuildSettings::Load("/nonexistent/settings.json", &error));
    EXPECT_EQ(error, "cannot read settings file /nonexistent/settings.json");
}

}  // namespace
