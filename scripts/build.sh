#!/usr/bin/env bash
# Configures and builds Quillmark in ./build (ccache keyed to the source root, so a clone
# in another folder reuses the cache).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# The library is compiled with a precompiled header; without these ccache refuses to cache
# every file that uses it, or misses in every fresh build folder (see CMakeLists.txt).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
export CCACHE_PCH_EXTERNAL_CHECKSUM="${CCACHE_PCH_EXTERNAL_CHECKSUM:-true}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
