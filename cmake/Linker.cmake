# LLVM's linker: the sanitizer builds' executables link in a fraction of the default
# linker's time. Off where it is missing (scripts/setup.sh installs it).
option(VELDOR_LLD "Link with lld" ON)
if(VELDOR_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VELDOR_HAVE_LLD)
  if(VELDOR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
