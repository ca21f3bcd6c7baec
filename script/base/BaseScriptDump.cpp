// Build tool: compiles the base script to the runtime's bytecode, keeping its debug
// information and chunk name, and writes it as a source file. A new state then loads the
// bytecode, which takes a small part of the time that parsing the source does.
//   veldor_basescript SOURCE.lua CHUNKNAME OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/lua/LuaInclude.h"

namespace {

int Append(lua_State*, const void* data, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.lua CHUNKNAME OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        std::fprintf(stderr, "cannot create a Lua state\n");
        return 1;
    }
    if (luaL_loadbuffer(L, source.data(), source.size(), argv[2]) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], lua_tostring(L, -1));
        lua_close(L);
        return 1;
    }
    std::string bytecode;
    const int dumped = lua_dump(L, &Append, &bytecode);
    lua_close(L);
    if (dumped != 0 || bytecode.empty()) {
        std::fprintf(stderr, "%s: cannot dump the bytecode\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << "// Generated from script/base/base.lua by veldor_basescript at build time.\n"
         << "#include \"script/BaseScript.h\"\n\n"
         << "const unsigned char kBaseScriptBytecode[] = {";
    for (size_t i = 0; i < bytecode.size(); ++i) {
        text << (i % 16 == 0 ? "\n    " : " ")
             << static_cast<int>(static_cast<unsigned char>(bytecode[i])) << ',';
    }
    text << "\n};\nconst size_t kBaseScriptBytecodeSize = sizeof(kBaseScriptBytecode);\n";
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
