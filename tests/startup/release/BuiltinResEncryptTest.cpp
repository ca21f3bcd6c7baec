/*
 * Pins the layer that scrambles the names and bytes of built-in resources under one key held
 * behind static calls. A path is split into a folder part that stays readable and a rest that goes
 * through EncryptTool::EncryptPath; decoding splits it the same way. Byte buffers are changed in
 * place. The key and the build settings are shared state that the calls read, so a test sets them
 * first, and both directions need the same values.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

#include "startup/release/BuildSettings.h"
#include "startup/release/BuiltinResEncrypt.h"
#include "startup/release/EncryptTool.h"
#include "tests/support/ClientState.h"
#include "tests/support/LogCapture.h"

using engine::LogType;
using testsupport::LogCapture;
using Bytes = std::vector<uint8_t>;

namespace {

class BuiltinResEncryptTest : public ::testing::Test {
protected:
    // Set takes a whole settings object, so the current one is copied and a single member changed;
    // the others keep their values.
    static void SetCorrected(int corrected) {
        BuildSettings settings = BuildSettings::current();
        settings.scramblerCorrected = corrected;
        BuildSettings::Set(settings);
    }

    // Declared before the log capture, so it is built first and destroyed last.
    testsupport::ClientState m_state;
    LogCapture m_log;
};

TEST_F(BuiltinResEncryptTest, WithoutAKeyNamesAndBytesPassUnchanged) {
    // Run once for each state without a usable key; the label tells which state failed.
    const auto check = [](const char* state) {
        EXPECT_FALSE(BuiltinResEncrypt::enable()) << state;
        EXPECT_EQ(BuiltinResEncrypt::EncryptPath("assets/res_local_hash"), "assets/res_local_hash")
            << state;
        EXPECT_EQ(BuiltinResEncrypt::DecryptPath("assets/res_local_hash"), "assets/res_local_hash")
            << state;
        // Backslashes survive here. They are turned into slashes only while a key is in use.
        EXPECT_EQ(BuiltinResEncrypt::EncryptPath("assets\\ui\\a.png"), "assets\\ui\\a.png")
            << state;
        Bytes bytes = {1, 2, 3, 4, 5};
        // Comparing addresses shows that the returned reference is the caller's own buffer and not
        // a copy.
        EXPECT_EQ(&BuiltinResEncrypt::DecryptBytes(bytes), &bytes) << state;
        EXPECT_EQ(&BuiltinResEncrypt::EncryptBytes(bytes), &bytes) << state;
        EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5})) << state;
    };
    check("never set");
    EXPECT_FALSE(BuiltinResEncrypt::dynamicKeyString().has_value());

    BuiltinResEncrypt::SetKey("");
    check("empty key text");
    ASSERT_TRUE(BuiltinResEncrypt::dynamicKeyString().has_value());
    EXPECT_EQ(*BuiltinResEncrypt::dynamicKeyString(), "");

    // A real key goes in first, so the pass-through checked next can only come from ClearKey.
    BuiltinResEncrypt::SetKey("key");
    BuiltinResEncrypt::ClearKey();
    check("cleared");
    EXPECT_FALSE(BuiltinResEncrypt::dynamicKeyString().has_value());
    EXPECT_TRUE(BuiltinResEncrypt::dynamicKeyBytes().empty());
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(BuiltinResEncryptTest, KeyTextIsKeptAsGivenWithItsUtf8Bytes) {
    BuiltinResEncrypt::SetKey(" 密钥\n");
    EXPECT_TRUE(BuiltinResEncrypt::enable());
    EXPECT_EQ(*BuiltinResEncrypt::dynamicKeyString(), " 密钥\n");
    // Eight bytes: the space, three for each of the two characters, and the line break.
    EXPECT_EQ(BuiltinResEncrypt::dynamicKeyBytes(),
              (Bytes{' ', 0xE5, 0xAF, 0x86, 0xE9, 0x92, 0xA5, '\n'}));

    // No trimming: a trailing line break is part of the key.
    const std::string withBreak = BuiltinResEncrypt::EncryptPath("assets/res_local_hash");
    BuiltinResEncrypt::SetKey(" 密钥");
    // Dropping the break shortens the key from 8 bytes to 7, which changes the divisor that picks
    // the key byte.
    EXPECT_NE(BuiltinResEncrypt::EncryptPath("assets/res_local_hash"), withBreak);
}

TEST_F(BuiltinResEncryptTest, HashFileNameBecomesOneScrambledNameUnderAssets) {
    const std::string key = "veldor-protect";
    BuiltinResEncrypt::SetKey(key);
    const std::string stored = BuiltinResEncrypt::EncryptPath("assets/res_local_hash");
    EXPECT_EQ(stored, "assets/" + EncryptTool::EncryptPath("res_local_hash", key));
    // 7 is the length of "assets/".
    const std::string name = stored.substr(7);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_NE(name, "res_local_hash");
    // The name is the scrambled Base64 form with "/" written as "_".
    std::string base64 = name;
    // Turning every "_" back loses nothing, because the standard Base64 alphabet has no "_" of its
    // own.
    std::replace(base64.begin(), base64.end(), '_', '/');
    EXPECT_EQ(EncryptTool::DecryptString(base64, key), "res_local_hash");
    EXPECT_EQ(BuiltinResEncrypt::DecryptPath(stored), "assets/res_local_hash");
}

TEST_F(BuiltinResEncryptTest, PathsKeepTheirFolderPartAndComeBack) {
    struct Case {
        std::string path;
        std::string kept;  // the part that stays plain
    };
    // The plain part ends after the first "assets/", even when a second one follows, and otherwise
    // after the last slash. Without a slash the whole path is scrambled. Slashes after "assets/"
    // are scrambled with the rest, so "ui/main/window.json" becomes one name.
    const Case cases[] = {
        {"assets/res_local_hash", "assets/"},
        {"assets/ui/main/window.json", "assets/"},
        {"data/assets/lua/main.lua", "data/assets/"},
        {"assets/a/assets/b", "assets/"},
        {"config/settings/table.txt", "config/settings/"},
        {"/abs/file.bin", "/abs/"},
        {"/file.bin", "/"},
        {"settings.txt", ""},
        {"assets/", "assets/"},
        {"folder/", "folder/"},
        {"myassets/x", "myassets/"},
    };
    // Key lengths of 1, 14 and 6 bytes, so the key byte is picked with different divisors.
    const std::string keys[] = {"k", "veldor-protect", "密钥"};
    for (const std::string& key : keys) {
        BuiltinResEncrypt::SetKey(key);
        for (const Case& c : cases) {
            const std::string stored = BuiltinResEncrypt::EncryptPath(c.path);
            // Must stop the test on failure: substr below throws when the stored path is shorter
            // than the kept part.
            ASSERT_EQ(stored.compare(0, c.kept.size(), c.kept), 0) << c.path << " -> " << stored;
            const std::string name = stored.substr(c.kept.size());
            EXPECT_EQ(name, EncryptTool::EncryptPath(c.path.substr(c.kept.size()), key)) << c.path;
            EXPECT_EQ(name.find('/'), std::string::npos) << c.path;
            EXPECT_EQ(BuiltinResEncrypt::DecryptPath(stored), c.path) << c.path;
        }
    }
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(BuiltinResEncryptTest, BackslashesAreFolderSeparators) {
    BuiltinResEncrypt::SetKey("veldor-protect");
    // Separators are made uniform before the path is split, so decoding gives the slash form and
    // not the spelling that went in.
    const std::pair<std::string, std::string> cases[] = {
        {"assets\\ui\\a.png", "assets/ui/a.png"},
        {"assets/ui\\a.png", "assets/ui/a.png"},
        {"config\\settings.txt", "config/settings.txt"},
    };
    for (const auto& [path, plain] : cases) {
        const std::string stored = BuiltinResEncrypt::EncryptPath(path);
        EXPECT_EQ(stored, BuiltinResEncrypt::EncryptPath(plain)) << path;
        EXPECT_EQ(BuiltinResEncrypt::DecryptPath(stored), plain) << path;
    }
}

TEST_F(BuiltinResEncryptTest, AStoredNameThatDoesNotDecodeBecomesEmpty) {
    BuiltinResEncrypt::SetKey("veldor-protect");
    // The name has 14 characters, which is not a multiple of 4 and so not padded Base64. The
    // folder part is still returned, and nothing is logged.
    EXPECT_EQ(BuiltinResEncrypt::DecryptPath("assets/res_local_hash"), "assets/");
    EXPECT_EQ(BuiltinResEncrypt::DecryptPath("plain.txt"), "");
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(BuiltinResEncryptTest, BytesAreScrambledInPlaceWithTheBuildAddend) {
    BuiltinResEncrypt::SetKey("abcd");
    const Bytes plain = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 10 bytes, 4-byte key: ((10 mod 4) + corrected)² mod 4 picks the key byte.
    const std::pair<int, char> cases[] = {{3, 'b'}, {0, 'a'}, {1, 'b'}, {2, 'a'}};
    // The squares are 25, 4, 9 and 16, which leave 1, 0, 1 and 0. A square mod 4 is never 2 or 3,
    // so 'c' and 'd' cannot be picked with this key length.
    for (const auto& [corrected, keyByte] : cases) {
        SetCorrected(corrected);
        Bytes bytes = plain;
        Bytes& result = BuiltinResEncrypt::EncryptBytes(bytes);
        EXPECT_EQ(&result, &bytes);
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(bytes[i], plain[i] ^ static_cast<uint8_t>(keyByte)) << corrected;
        }
        // Undoes the XOR only because the addend, key and length are the same as in the call
        // before; a change to one of them could pick another key byte.
        EXPECT_EQ(&BuiltinResEncrypt::DecryptBytes(bytes), &bytes);
        EXPECT_EQ(bytes, plain) << corrected;
    }
    Bytes empty;
    BuiltinResEncrypt::DecryptBytes(empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

}  // namespace
