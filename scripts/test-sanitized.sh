#!/usr/bin/env bash
# Developer check, not part of CI: builds Quillmark with clang 14 and AddressSanitizer (its
# leak checker included) in ./build-clang and runs every test there. A leak or a memory error
# fails the test executable it happens in. Installs clang and its sanitizer runtime when
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh clang-14 libclang-rt-14-dev
export CCACHE_BASEDIR="$PWD"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-1G}"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_FLAGS='-fsanitize=address -fno-omit-frame-pointer -O1' \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address >/dev/null
cmake --build build-clang --parallel "$(nproc)"
cd build-clang
# A leak report's stack stops at Qt's first frame (Qt is built without frame pointers); for
# the whole stack run that one test again with ASAN_OPTIONS=fast_unwind_on_malloc=0 (about ten
# times slower).
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 2400
