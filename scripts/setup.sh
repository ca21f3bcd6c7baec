#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again; does nothing but apt.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format lld
  # engine and utilities
  libfmt-dev libspdlog-dev libcli11-dev libglm-dev nlohmann-json3-dev libsimdjson-dev
  libxxhash-dev liblz4-dev libisal-dev zlib1g-dev libssl-dev
  # script host
  libluajit-5.1-dev lua-cjson-dev lua-socket-dev lua-lpeg-dev
  libprotobuf-dev protobuf-compiler python3-protobuf
  # networking, web, images, navigation
  libcurl4-openssl-dev libasio-dev libstb-dev libqrencode-dev librecast-dev
  # collision, walkable meshes for the navigation bake, glTF models
  libbullet-dev libtinyobjloader-dev libtinygltf-dev
  # text: shaping, glyphs and a font that covers Chinese
  libharfbuzz-dev libfreetype-dev fonts-wqy-microhei
  # sound clips (Ogg Vorbis decoding; the encoder for test clips)
  libvorbis-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nginx python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y --no-install-recommends -qq "${missing[@]}" >/dev/null
fi
# The modules' pkg-config files can drag in the reference interpreter; the host must
# only ever link LuaJIT, so refuse to run with both present.
if dpkg -s liblua5.1-0-dev >/dev/null 2>&1; then
  echo "liblua5.1-0-dev is installed beside LuaJIT; remove it (apt-get remove liblua5.1-0-dev)" >&2
  exit 1
fi
