#!/usr/bin/env bash
# Bounded fuzzing of the input readers: builds the libFuzzer targets with clang (ASan + UBSan) in
# build-fuzz/ and runs each for SECONDS (default 60) from its seed corpus in tests/fuzz/corpus/.
# New interesting inputs go to build-fuzz/corpus/<target>/ (copy the useful ones into the seed
# corpus); a crash leaves its input in build-fuzz/fallos/ and makes the script fail: add that input
# to the seed corpus and a regression test for the fault. The targets run side by side, one per
# core; each one's result is reported after all have finished.
set -euo pipefail
segundos=${1:-60}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
objetivos=(fuzz_tramas fuzz_respuesta_xml fuzz_fecha_hora fuzz_peticiones fuzz_direccion)
source scripts/compilacion.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVTS_FUZZ=ON -DVTS_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${objetivos[@]}"
mkdir -p build-fuzz/fallos
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A target is one process on one core: as many run at once as there are cores (VTS_FUZZ_TRABAJOS).
# Each writes its own log and its exit status; the results are read once all have finished.
trabajos=${VTS_FUZZ_TRABAJOS:-$(nproc)}
fuzzear() {
    local o=$1 estado=0
    mkdir -p "build-fuzz/corpus/$o"
    build-fuzz/bin/"$o" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix=build-fuzz/fallos/"$o"- -print_final_stats=1 \
        "build-fuzz/corpus/$o" "tests/fuzz/corpus/$o" >"build-fuzz/$o.log" 2>&1 || estado=$?
    echo "$estado" >"build-fuzz/$o.estado"
}
en_curso=0
for o in "${objetivos[@]}"; do
    rm -f "build-fuzz/$o.estado"
    if [ "$en_curso" -ge "$trabajos" ]; then
        wait -n || true
        en_curso=$((en_curso - 1))
    fi
    echo "== $o: ${segundos}s"
    fuzzear "$o" &
    en_curso=$((en_curso + 1))
done
wait
fallidos=()
for o in "${objetivos[@]}"; do
    echo "== $o"
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)" "build-fuzz/$o.log" || true
    estado=$(cat "build-fuzz/$o.estado" 2>/dev/null || echo "no status")
    if [ "$estado" != 0 ]; then
        tail -40 "build-fuzz/$o.log" >&2
        echo "$o found a fault (exit $estado): its input is in build-fuzz/fallos/" >&2
        fallidos+=("$o")
    fi
done
[ ${#fallidos[@]} -eq 0 ]
