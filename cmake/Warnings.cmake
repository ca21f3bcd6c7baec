# Warnings are errors everywhere in the project's own code.
add_library(veldor_warnings INTERFACE)
target_compile_options(veldor_warnings INTERFACE -Wall -Wextra -Werror)

# A static library for one source folder: veldor_add_library(NAME SOURCES ... LINKS ...)
function(veldor_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${VELDOR_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE veldor_warnings)
  if(NOT name STREQUAL "veldor_engine")
    veldor_pch(${name} BASE veldor_engine)
  endif()
endfunction()
