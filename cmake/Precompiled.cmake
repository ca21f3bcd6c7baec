# Precompiled headers: the standard library and the heavy third-party headers are parsed
# once per build instead of once per source file. The libraries reuse veldor_engine's
# header (each links it, so each has its flags); the test executables reuse
# veldor_testsupport's, which adds GoogleTest.
option(VELDOR_PCH "Precompile the common headers" ON)

set(VELDOR_PCH_HEADERS
  <algorithm> <any> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <span> <string>
  <string_view> <thread> <unordered_map> <utility> <vector>
  <fmt/format.h> <glm/glm.hpp> <glm/gtc/quaternion.hpp> <nlohmann/json.hpp>)

# veldor_pch(TARGET): TARGET precompiles the common headers or reuses another's (BASE).
function(veldor_pch target)
  cmake_parse_arguments(ARG "" "BASE" "EXTRA" ${ARGN})
  if(NOT VELDOR_PCH)
    return()
  endif()
  if(ARG_BASE)
    target_precompile_headers(${target} REUSE_FROM ${ARG_BASE})
  else()
    target_precompile_headers(${target} PRIVATE ${VELDOR_PCH_HEADERS} ${ARG_EXTRA})
  endif()
endfunction()
