#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (programs in build/bin), printing how
# long the build took and its CPU time (user + sys). A new build/ uses Ninja and the compiler cache
# where they are installed (scripts/compilacion.sh).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
scripts/install-deps.sh
source scripts/compilacion.sh
t0=$SECONDS
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
# `times` in this shell (in a pipeline it would count a subshell's children only).
tiempos=$(mktemp)
times >"$tiempos"
awk -v s=$((SECONDS - t0)) 'NR == 2 { split($1, u, /[ms]/); split($2, c, /[ms]/);
    printf "build: %d s (CPU %d s)\n", s, u[1] * 60 + u[2] + c[1] * 60 + c[2] }' "$tiempos"
rm -f "$tiempos"
