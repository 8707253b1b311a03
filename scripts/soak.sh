#!/usr/bin/env bash
# Release soak: the kill loop (VTS_CAIDAS kills, default 300) and the daemon over VTS_EJECUCIONES
# runs (default 600), both on loopback. Prints the seed, the kills, the punches sent again, and the
# daemon's RSS, descriptors and threads at its 10th and last run. Set VTS_SEMILLA to replay a loop.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target soak_durabilidad veltiemposync-cli
cd build/bin
export QT_QPA_PLATFORM=offscreen
./soak_durabilidad --gtest_filter="${VTS_FILTRO:-*}"
