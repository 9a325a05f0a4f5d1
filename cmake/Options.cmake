# Compile options shared by every target of the project (not by third-party code).

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # ccache serves files built on a precompiled header only with these slack
  # rules; the header's own inputs are still hashed.
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

add_library(zrc_options INTERFACE)
target_compile_options(zrc_options INTERFACE -Wall -Wextra)
target_include_directories(zrc_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(ZRC_SANITIZE AND ZRC_TSAN)
  message(FATAL_ERROR "ZRC_SANITIZE and ZRC_TSAN cannot be combined")
endif()

if(ZRC_SANITIZE)
  # Stop at the first report so that a fault fails its test at once.
  set(_zrc_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(-O1)
  add_compile_options(${_zrc_san})
  add_link_options(${_zrc_san})
endif()

# The sanitizer builds' reports and backtraces name files and lines, nothing
# more: line tables instead of full debug information make their compiles and
# links cheaper and their trees smaller. Given after the build type's -g, the
# option wins; the Release and RelWithDebInfo builds keep theirs.
if(ZRC_SANITIZE OR ZRC_TSAN)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_zrc_line_tables -gline-tables-only)
  else()
    set(_zrc_line_tables -g1)
  endif()
  set(ZRC_SANITIZER_DEBUG_INFO ${_zrc_line_tables} CACHE STRING
    "Debug information option of the sanitizer builds (empty: the build type's)")
  if(ZRC_SANITIZER_DEBUG_INFO)
    add_compile_options(${ZRC_SANITIZER_DEBUG_INFO})
  endif()
endif()

# Built with clang, the sanitizer build's libraries also carry libFuzzer's
# coverage hooks, so the same build links the fuzz targets (tests/fuzz) and the
# framework compiles once for both. Without libFuzzer linked in, the sanitizer
# runtime answers the hooks.
set(ZRC_FUZZ OFF)
set(ZRC_FUZZ_COMPILE_OPTIONS "")
if(ZRC_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ZRC_FUZZ ON)
  set(ZRC_FUZZ_COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
endif()

# lld links the sanitizer builds' large programs several times faster than the
# default linker (gcc, which the thread-sanitizer build uses, takes it too).
if(ZRC_SANITIZE OR ZRC_TSAN)
  find_program(ZRC_LLD ld.lld)
  if(ZRC_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Under a sanitizer every test program linking the static libraries would
# carry its own instrumented copy of the whole framework, about 200 MB each:
# the sanitizer builds share one copy in shared libraries instead.
if(ZRC_SANITIZE OR ZRC_TSAN)
  set(ZRC_LIBRARY_TYPE SHARED)
  # Every object position-independent, programs' too, so that libraries and
  # programs share precompiled headers built with one setting.
  add_compile_options(-fPIC)
else()
  set(ZRC_LIBRARY_TYPE STATIC)
endif()

if(ZRC_SANITIZE OR ZRC_TSAN)
  # Every test program links the whole framework with its debug information:
  # compressed, a build tree takes about a third less disk.
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

if(ZRC_TSAN)
  set(_zrc_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_zrc_tsan})
  add_link_options(${_zrc_tsan})
endif()
