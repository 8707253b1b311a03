# Sourced by scripts/demo.sh and scripts/screenshots.sh: starting a helper program in the background.
# The sourcing script keeps the helpers' process ids in the array `pids` (and stops them on exit).

# start VAR LOG WORD COMMAND...: starts COMMAND in the background and sets VAR to the value it
# announces on its line "WORD <value>" (the emulator's port, the simulator's address); a helper
# that ends or stays silent for 10 s ends the sourcing script with its log.
start() {
    local var="$1" log="$2" word="$3"
    shift 3
    "$@" >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        if grep -q "^$word " "$log"; then
            printf -v "$var" '%s' "$(grep -m1 "^$word " "$log" | cut -d' ' -f2)"
            return 0
        fi
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    echo "$(basename "$0"): $* did not start:" >&2
    cat "$log" >&2
    exit 1
}
