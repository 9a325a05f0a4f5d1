#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent and non-interactive; run as root or with sudo available.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev  # the JSON reader the markup benchmark measures against
  libclang-rt-14-dev  # libFuzzer for tools/fuzz.sh
  xvfb xauth x11-utils mesa-utils libgl1-mesa-dri
  # core, logging, markup, scripts
  libfmt-dev libspdlog-dev libluajit-5.1-dev libabsl-dev zlib1g-dev libinih-dev
  nlohmann-json3-dev
  # crash reports: a demangler that does not allocate
  libiberty-dev
  # resources: virtual file system, archives and compressed downloads
  libphysfs-dev libarchive-dev liblzma-dev
  # checksums, digests and TLS
  libssl-dev ca-certificates
  # HTTP client (Boost.Beast) and the game network connection (Boost.Asio)
  libboost1.81-dev
  # window and OpenGL
  libx11-dev libgl-dev libglew-dev libxrandr-dev libxcursor-dev libxtst-dev libxi-dev
  # images: PNG; JPEG and GIF (stb_image); QR codes
  libpng-dev libstb-dev libqrcodegencpp-dev
  # fonts: FreeType with its stroker; the tests' TrueType faces (DejaVu)
  libfreetype-dev fonts-dejavu-core
  # asset schemas: the generated classes and their runtime
  libprotobuf-dev protobuf-compiler
  # sound: OpenAL Soft, Ogg Vorbis decoding (libvorbisenc writes the tests' files)
  libopenal-dev libvorbis-dev
)

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
