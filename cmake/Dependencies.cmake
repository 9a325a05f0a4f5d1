# Every third-party library comes from Debian packages (tools/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(ZLIB REQUIRED)
find_package(absl REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLEW REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Protobuf 3.21 REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
# The script engine is linked in: every call into it is a direct call, not a
# jump through the dynamic linker's table, and a script call makes dozens.
# The sanitizer builds' shared libraries take the shared engine: the archive is
# not position-independent.
find_library(LUAJIT_ARCHIVE NAMES libluajit-5.1.a PATHS ${LUAJIT_LIBRARY_DIRS})
if(LUAJIT_ARCHIVE AND NOT ZRC_SANITIZE AND NOT ZRC_TSAN)
  # No native modules are ever loaded, so the program exports nothing for them.
  set_target_properties(PkgConfig::LUAJIT PROPERTIES INTERFACE_LINK_LIBRARIES "${LUAJIT_ARCHIVE};m;dl")
endif()
pkg_check_modules(PHYSFS REQUIRED IMPORTED_TARGET physfs)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
# Only the tests and benchmarks encode Ogg Vorbis (their sine-tone fixtures).
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# libiberty's demangler works in caller-provided space, so the crash report can
# name functions without allocating.
find_path(LIBIBERTY_INCLUDE_DIR libiberty/demangle.h REQUIRED)
find_library(LIBIBERTY_LIBRARY NAMES libiberty.a iberty REQUIRED)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
# stb_image comes as headers (libstb-dev) under the system include directory;
# graphics compiles its implementation.
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)

if(ZRC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZRC_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
  # The reference the markup reader is measured against (headers only).
  find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
endif()
