#!/usr/bin/env bash
# Bounded fuzzing of the input readers: builds the libFuzzer targets with clang (ASan + UBSan) in
# build-fuzz/ and runs each for SECONDS (default 60) from its seed corpus in tests/fuzz/corpus/.
# New interesting inputs go to build-fuzz/corpus/<target>/ (copy the useful ones into the seed
# corpus); a crash leaves its input in build-fuzz/fallos/ and makes the script fail: add that input
# to the seed corpus and a regression test for the fault.
set -euo pipefail
segundos=${1:-60}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
objetivos=(fuzz_tramas fuzz_respuesta_xml fuzz_fecha_hora fuzz_peticiones fuzz_direccion)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVTS_FUZZ=ON -DVTS_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${objetivos[@]}"
mkdir -p build-fuzz/fallos
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for o in "${objetivos[@]}"; do
    mkdir -p "build-fuzz/corpus/$o"
    echo "== $o: ${segundos}s"
    estado=0
    build-fuzz/bin/"$o" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix=build-fuzz/fallos/"$o"- -print_final_stats=1 \
        "build-fuzz/corpus/$o" "tests/fuzz/corpus/$o" >"build-fuzz/$o.log" 2>&1 || estado=$?
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)" "build-fuzz/$o.log" || true
    if [ "$estado" -ne 0 ]; then
        tail -40 "build-fuzz/$o.log" >&2
        echo "$o found a fault (exit $estado): its input is in build-fuzz/fallos/" >&2
        exit 1
    fi
done
