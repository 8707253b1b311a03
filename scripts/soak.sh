#!/usr/bin/env bash
# Release soak: the kill loop (VTS_CAIDAS kills, default 300) and the daemon over VTS_EJECUCIONES
# runs (default 600), both on loopback. Prints the seed, the kills, the punches sent again, and the
# daemon's RSS, descriptors and threads at its 10th and last run. Set VTS_SEMILLA to replay a loop.
# The kill loop runs on the embedded store and on a store of a private Firebird server (100 kills
# there by default), which this script starts for the soak and stops at its end.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target soak_durabilidad veltiemposync-cli
servidor="$top/build/tests/servidor-fb-soak"
trap '"$top/tests/servidor/servidor-firebird.sh" stop "$servidor" >/dev/null 2>&1 || true' EXIT
"$top/tests/servidor/servidor-firebird.sh" start "$servidor"
cd build/bin
export QT_QPA_PLATFORM=offscreen VTS_SERVIDOR_FB="$servidor"
./soak_durabilidad --gtest_filter="${VTS_FILTRO:-*}"
