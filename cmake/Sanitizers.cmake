# VELDOR_SANITIZE=address gives AddressSanitizer with UndefinedBehaviorSanitizer,
# VELDOR_SANITIZE=thread gives ThreadSanitizer. Applied to every target.
if(VELDOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VELDOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELDOR_SANITIZE STREQUAL "none" AND NOT VELDOR_SANITIZE STREQUAL "OFF")
  message(FATAL_ERROR "VELDOR_SANITIZE must be none, address or thread")
endif()

# Coverage instrumentation for every library that a fuzz target links.
if(VELDOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
