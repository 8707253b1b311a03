#!/usr/bin/env bash
# The test command: installs what is missing, checks the formatting, builds and runs every test
# through CTest; builds the headless tree (VTS_GUI=OFF: every library, the CLI, the tools and their
# tests, without Qt Widgets) with AddressSanitizer + UndefinedBehaviorSanitizer and runs its suite;
# runs a short fuzzing pass over every input reader; builds the Debian package, checks it and, as
# root, installs it into a throw-away Debian root. Each step prints how long it took. The package
# is built last: it reconfigures build/ for /usr.
# For a quicker run while working: VTS_SANITIZADORES=0 skips the sanitizer build, VTS_FUZZ=0 the
# fuzzing pass, VTS_RAIZ_PAQUETE=0 the throw-away root.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
n=$(nproc)
# CPU seconds (user + sys) of the finished children of this shell. `times` must run in this shell
# (in a $(...) subshell it would count that subshell's children only): it writes to a file.
tiempos=$(mktemp)
cpu() {
    times >"$tiempos"
    awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$tiempos" >"$tiempos.cpu"
}
# Each step prints its time, and beside it the CPU time (user + sys) it took: on a machine shared with
# other work the time alone says little.
paso() {
    local nombre=$1
    shift
    local t0=$SECONDS c0
    cpu
    c0=$(<"$tiempos.cpu")
    echo "== $nombre"
    "$@"
    cpu
    echo "== $nombre: $((SECONDS - t0)) s (CPU $(($(<"$tiempos.cpu") - c0)) s)"
}
# How many compilations the compiler cache answered since the last call, so that each build step
# says whether it ran cold (a fresh machine) or warm.
cache() {
    command -v ccache >/dev/null || return 0
    ccache --print-stats | awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { h += $2 }
        $1 == "cache_miss" { m += $2 } END { printf "compiler cache: %d hits, %d compiled\n", h, m }'
    ccache --zero-stats >/dev/null
}
suite() { (cd "$1" && ctest --output-on-failure -j"$n" --timeout 600); }
# The sanitized suite reports module and offset instead of function names. The leak check at each
# process's exit names a frame of every allocation the engine keeps (to match the exemptions), and
# loading the line tables for that costs about 0.2 s a process, over thousands of processes. A
# failing case run again by hand in build-asan/ names every frame.
suite_sanitizada() (
    export ASAN_OPTIONS="symbolize=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    suite build-asan || {
        echo "test: for the function names, run the failing cases again: cd build-asan && ctest -R CASE --output-on-failure" >&2
        return 1
    }
)
sin_widgets() {
    if ldd "$1/bin/veltiemposync-cli" | grep -q 'libQt6\(Gui\|Widgets\)'; then
        echo "test: the headless build links Qt Widgets" >&2
        return 1
    fi
}

# The throw-away root's bare Debian system is made in the background from the fuzzing step on: the
# fuzzers run for a fixed time whatever CPU they get, and the package step keeps one core busy.
base_raiz= pid_base=
empezar_base_raiz() {
    [ "${VTS_RAIZ_PAQUETE:-1}" = 1 ] && [ "$(id -u)" -eq 0 ] || return 0
    base_raiz=$(mktemp -d /var/tmp/vts-raiz.XXXXXX)
    # A session of its own, so that an interrupted run stops the whole group (mmdebstrap, apt, dpkg).
    setsid -w bash -c 'SECONDS=0; scripts/package-root.sh --base "$1" >"$1.salida" 2>&1; e=$?
        echo "$SECONDS" >"$1.s"; exit $e' _ "$base_raiz" &
    pid_base=$!
}
# The step of the throw-away root: its bare system, once ready, is handed over to the checks.
raiz_paquete() {
    if [ -z "$pid_base" ]; then
        scripts/package-root.sh build
        return
    fi
    local estado=0
    wait "$pid_base" || estado=$?
    pid_base=
    if [ "$estado" -ne 0 ]; then
        cat "$base_raiz.salida" >&2
        return 1
    fi
    echo "bare Debian root made beside the other steps in $(<"$base_raiz.s") s"
    rm -f "$base_raiz.salida" "$base_raiz.s"
    VTS_RAIZ_BASE=$base_raiz scripts/package-root.sh build
}
# The tests' private Firebird server (tests/servidor) is started and stopped by CTest fixtures; an
# interrupted run stops it here, and the throw-away root's bare system if it is still being made.
limpiar() {
    tests/servidor/servidor-firebird.sh stop build/tests/servidor-fb >/dev/null 2>&1 || true
    rm -f "$tiempos" "$tiempos.cpu"
    if [ -n "$pid_base" ]; then
        kill -TERM -- "-$pid_base" 2>/dev/null || true
        wait "$pid_base" 2>/dev/null || true
    fi
    if [ -n "$base_raiz" ] && [ -d "$base_raiz" ]; then
        # A bootstrap stopped half-way leaves its mounts inside the root.
        awk -v r="$base_raiz/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r | xargs -r umount -l
        rm -rf --one-file-system "$base_raiz" "$base_raiz.salida" "$base_raiz.s" "$base_raiz.log"
    fi
}
trap limpiar EXIT
paso "dependencies" scripts/install-deps.sh
# After the dependencies: a fresh machine gets Ninja and ccache from them.
source scripts/compilacion.sh
command -v ccache >/dev/null && ccache --zero-stats >/dev/null
paso "build" bash -c "cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${launcher[*]} >/dev/null && cmake --build build -j$n"
cache
paso "format" cmake --build build --target check-format
paso "tests" suite build
if [ "${VTS_SANITIZADORES:-1}" = 1 ]; then
    # -g1: line tables only, enough for the sanitizers' reports, far less to compile and link.
    paso "headless sanitizer build" bash -c "cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug '-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1' \
        -DVTS_SANITIZE=ON -DVTS_GUI=OFF ${launcher[*]} >/dev/null && cmake --build build-asan -j$n"
    cache
    paso "headless build links no Qt Widgets" sin_widgets build-asan
    paso "headless tests under ASan + UBSan" suite_sanitizada
fi
empezar_base_raiz
if [ "${VTS_FUZZ:-1}" = 1 ]; then
    paso "fuzzing (10 s per target)" scripts/fuzz.sh 10
fi
paso "Debian package" scripts/package.sh build
if [ "${VTS_RAIZ_PAQUETE:-1}" = 1 ]; then
    paso "the package in a throw-away root" raiz_paquete
fi
echo "== total: $SECONDS s"
