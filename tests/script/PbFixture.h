#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "tests/support/TempDir.h"

namespace pbtest {

/// The .proto files the pb tests share: proto3 with an import, and proto2.
extern const std::vector<std::pair<std::string, std::string>> kProtoFiles;

/// Writes `files` into `dir` and runs protoc on the ones named in `compile`; returns the
/// descriptor set's path, or "" with protoc's complaint in `*error`.
std::string Protoc(const std::filesystem::path& dir,
                   const std::vector<std::pair<std::string, std::string>>& files,
                   const std::vector<std::string>& compile, bool includeImports,
                   const std::string& setName, std::string* error,
                   const std::string& extraArguments = "");

/// A real LuaJIT state with `pb` loadable by require, and test helpers as globals:
/// hex(s), unhex(h), same(a, b) (deep comparison: true, or false and where they differ).
class PbLua {
public:
    PbLua();
    ~PbLua();
    PbLua(const PbLua&) = delete;
    PbLua& operator=(const PbLua&) = delete;

    lua_State* L() const { return m_L; }
    /// Runs a chunk; "" when it succeeded, else its error. Its string results go to
    /// `*results`.
    std::string Run(const std::string& code, std::vector<std::string>* results = nullptr);

private:
    lua_State* m_L;
};

/// Every test starts with a fresh Lua state that has loaded the shared descriptor set.
class PbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    /// Runs `code` and fails the test with its error.
    void Lua(const std::string& code);
    /// The first result of `code`, a string.
    std::string Eval(const std::string& code);

    static std::unique_ptr<testsupport::TempDir> s_dir;
    static std::string s_setPath;
    std::unique_ptr<PbLua> m_lua;
};

}  // namespace pbtest
