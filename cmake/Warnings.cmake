# Warnings are errors everywhere in the project's own code.
add_library(veldor_warnings INTERFACE)
target_compile_options(veldor_warnings INTERFACE -Wall -Wextra -Werror)
# A unity build compiles several sources as one: a file-local type used by a class of that
# file is no longer "in the main file", which is all this warning checks.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(veldor_warnings INTERFACE -Wno-subobject-linkage)
endif()

# The sanitizer builds link the project's libraries as shared objects: a dozen test
# executables then share one copy of the instrumented code instead of each carrying it
# (gigabytes of disk, and most of the link time).
option(VELDOR_SHARED_LIBS "Build the project's libraries as shared objects" OFF)
if(VELDOR_SHARED_LIBS)
  set(VELDOR_LIBRARY_TYPE SHARED)
  # Executables too: they reuse the libraries' precompiled headers, which need the same flag.
  add_compile_options(-fPIC)
else()
  set(VELDOR_LIBRARY_TYPE STATIC)
endif()

# A library for one source folder: veldor_add_library(NAME SOURCES ... LINKS ...)
function(veldor_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} ${VELDOR_LIBRARY_TYPE} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${VELDOR_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE veldor_warnings)
  # No NAME_EXPORTS define: the libraries share one precompiled header.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  if(NOT name STREQUAL "veldor_engine")
    veldor_pch(${name} BASE veldor_engine)
  endif()
endfunction()
