# Libraries come from Debian's packages (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(simdjson CONFIG REQUIRED)
find_package(CURL REQUIRED)
if(VELDOR_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
# Test servers and the development resource server; its flags (TLS, compression) come with
# the target.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(VELDOR_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
# The bundle CRC: ISA-L's gzip CRC-32 is zlib's, computed with (vector) carry-less
# multiplication, chosen for the processor at run time.
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
find_package(ZLIB REQUIRED)
# Sound clips: Ogg Vorbis decoding; the encoder makes clips for the tests and benchmarks.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
find_package(OpenSSL REQUIRED)
# Script host: LuaJIT through the Lua 5.1 C interface. The modules are linked by file name:
# their pkg-config files would pull in the reference interpreter.
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
find_library(LUA_CJSON_LIBRARY NAMES lua5.1-cjson REQUIRED)
find_library(LUA_SOCKET_LIBRARY NAMES lua5.1-socket REQUIRED)
find_library(LUA_MIME_LIBRARY NAMES lua5.1-mime REQUIRED)
find_library(LUA_LPEG_LIBRARY NAMES lua5.1-lpeg REQUIRED)
find_package(Protobuf REQUIRED)
# Text: shaping with HarfBuzz, glyphs with FreeType; the font itself is found at run time.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# Image decoding: Debian's libstb-dev ships the implementations compiled into libstb.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(STB_LIBRARY NAMES stb REQUIRED)
# Navigation: Recast bakes, Detour answers queries, DetourCrowd's avoidance steers agents.
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
find_library(RECAST_LIBRARY NAMES Recast REQUIRED)
find_library(DETOUR_LIBRARY NAMES Detour REQUIRED)
find_library(DETOUR_CROWD_LIBRARY NAMES DetourCrowd REQUIRED)
# Collision: Bullet's collision world only (no dynamics).
pkg_check_modules(BULLET REQUIRED bullet)
find_library(BULLET_COLLISION_LIBRARY NAMES BulletCollision REQUIRED)
find_library(BULLET_LINEAR_MATH_LIBRARY NAMES LinearMath REQUIRED)
# Walkable geometry for the packer's navigation bake: Wavefront OBJ and glTF (both shared
# libraries; the headers' implementations are never compiled here).
find_package(tinyobjloader CONFIG REQUIRED)
find_library(TINYGLTF_LIBRARY NAMES tinygltf REQUIRED)
