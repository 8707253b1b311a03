#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs every test through CTest, the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/), and a short
# fuzzing pass over every input reader. Each step prints how long it took.
# VTS_SIN_SANITIZADORES=1 or VTS_SIN_FUZZ=1 leave those steps out (quick local runs only).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
n=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
paso() {
    local nombre=$1
    shift
    local t0=$SECONDS
    echo "== $nombre"
    "$@"
    echo "== $nombre: $((SECONDS - t0)) s"
}
suite() { (cd "$1" && ctest --output-on-failure -j"$n" --timeout 600); }

paso "dependencies" scripts/install-deps.sh
paso "build" bash -c "cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${launcher[*]} >/dev/null && cmake --build build -j$n"
paso "tests" suite build
if [ "${VTS_SIN_SANITIZADORES:-0}" != 1 ]; then
    paso "sanitizer build" bash -c "cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug '-DCMAKE_CXX_FLAGS_DEBUG=-g -O1' \
        -DVTS_SANITIZE=ON ${launcher[*]} >/dev/null && cmake --build build-asan -j$n"
    paso "tests under ASan + UBSan" suite build-asan
fi
if [ "${VTS_SIN_FUZZ:-0}" != 1 ]; then
    paso "fuzzing (10 s per target)" scripts/fuzz.sh 10
fi
echo "== total: $SECONDS s"
