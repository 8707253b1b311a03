#!/usr/bin/env bash
# The main job from one command: build, then on this machine's loopback start two emulated
# terminals with punches and the VelTiempo service simulator, set up a fresh installation of the
# program, import and configure the terminals, synchronise, and show what came out on both sides.
# Every step is printed as the CLI command that does it, so it can be repeated by hand.
# With --gui, and a display, the desktop program opens over the same installation and the CLI's run
# happens while it is open (its grid follows the run); close it with "Salir"; the checks follow.
set -euo pipefail
gui=0
case "${1:-}" in
--gui) gui=1 ;;
"") ;;
*) echo "usage: $0 [--gui]" >&2; exit 2 ;;
esac
if [ "$gui" = 1 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: --gui needs a display (DISPLAY or WAYLAND_DISPLAY); running the headless demo" >&2
    gui=0
fi
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
scripts/build.sh

demo="$top/demo"
rm -rf "$demo"
mkdir -p "$demo/bin"
# A portable installation as the program expects it: the executable with its schema script, its
# database (VelTiempoSync.gdb), its implementer's settings (VelTiempoSync.ini) and, made on first
# use, the key file of its protected settings (secretos.key) side by side; and the engine's root
# (firebird/, Classic mode), so the CLI and the desktop program open the store at the same time.
cp build/bin/veltiemposync-cli build/bin/VelTiempoSync.sql "$demo/bin/"
cp -a build/lib/veltiemposync/firebird "$demo/bin/firebird"
cli="$demo/bin/veltiemposync-cli"

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# start VAR LOG WORD COMMAND...: see scripts/arrancar.sh.
source "$top/scripts/arrancar.sh"

step() {
    printf '\n$ %s\n' "$*" | sed "s|$demo/bin/||g"
    "$@"
}

# Two terminals. The first holds a punch at 02:30 on a spring-forward night (a wall-clock time that
# must stay as it is), a door-opening punch (type byte 0x81 = state 1) and a person number wider
# than 32 bits; the second one is generated.
cat >"$demo/entrada.txt" <<'RECORDS'
1001;0;2024-03-31 02:30:00
1002;0;2024-03-31 08:01:12
1001;129;2024-03-31 14:00:05
1099511627775;1;2024-03-31 17:45:00
1002;1;2024-03-31 18:02:59
RECORDS
start port1 "$demo/entrada.log" PORT build/bin/anviz-emulator --port 0 --device-id 1 --records "$demo/entrada.txt"
start port2 "$demo/almacen.log" PORT build/bin/anviz-emulator --port 0 --device-id 2 --generate 240
echo "Terminal 1 (5 punches) on 127.0.0.1:$port1, terminal 2 (240 punches) on 127.0.0.1:$port2"

# The service simulator. The program always speaks TLS to port 443 and verifies certificates, so
# the simulator listens on 127.0.0.1:443 with a certificate for "localhost", which the
# installation's settings name as an extra trusted CA.
sim=build/bin/veltiempo-sim
if [ "$(id -u)" -ne 0 ]; then
    cp "$sim" "$demo/bin/veltiempo-sim"
    sim="$demo/bin/veltiempo-sim"
    sudo setcap cap_net_bind_service=+ep "$sim"
fi
start sim_port "$demo/sim.log" PORT "$sim" --host 127.0.0.1 --port 443 --name localhost --cert-out "$demo/sim-cert.pem" \
    --company "DEMO:demo-ctrl:Relojes Demo S.L." --terminal T-ENTRADA:Entrada --terminal T-ALMACEN:Almacén \
    --refuse-person "1002:Persona dada de baja" --log "$demo/sim-requests.log" --punches-out "$demo/sim-punches.tsv"
echo "Service simulator on https://localhost/veltiempo/ws/ (127.0.0.1:443)"

cat >"$demo/bin/VelTiempoSync.ini" <<INI
[ServicioWeb]
Host=localhost
FicheroCAExtra=$demo/sim-cert.pem
INI
printf '\n$ cat VelTiempoSync.ini\n'
cat "$demo/bin/VelTiempoSync.ini"

step "$cli" init-db "$demo/bin/VelTiempoSync.gdb"
step "$cli" settings get URL_VELTIEMPO_BASE_WS
step "$cli" settings set companyId DEMO
printf '\n$ echo demo-ctrl | veltiemposync-cli settings set companyCtrl -\n'
echo demo-ctrl | "$cli" settings set companyCtrl -
step "$cli" check-company
step "$cli" import --yes
step "$cli" terminal set 1 --tipo ANVIZ --id-terminal 1 --conexion IP --direccion "127.0.0.1:$port1" --activo S
step "$cli" terminal set 2 --tipo ANVIZ --id-terminal 2 --conexion IP --direccion "127.0.0.1:$port2" --activo S
if [ "$gui" = 1 ]; then
    cp build/bin/VelTiempoSync "$demo/bin/"
    printf '\n$ VelTiempoSync &    ("Salir" ends the demo)\n'
    "$demo/bin/VelTiempoSync" &
    gui_pid=$!
    pids+=("$gui_pid")
    # The CLI's run while the window is open: its grid shows the outcome as soon as it commits.
    step "$cli" sync || true
    wait "$gui_pid" || true
    step "$cli" terminals
else
    step "$cli" sync
fi
step "$cli" punches 1 --estado todos

printf '\nWhat the simulator received (terminal, id, person, type, date, time, verdict), first lines:\n'
head -n 8 "$demo/sim-punches.tsv" | column -t -s $'\t'
total=$(wc -l <"$demo/sim-punches.tsv")
distinct=$(cut -f2 "$demo/sim-punches.tsv" | sort -u | wc -l)
stored=0
for id in 1 2; do
    n=$("$cli" punches "$id" --estado todos --json | sed -n 's/^{"count": \([0-9]*\).*/\1/p')
    stored=$((stored + n))
done
echo "... $total punches received, $distinct distinct ids; $stored punches stored locally."
if [ "$total" -ne "$distinct" ] || [ "$total" -ne "$stored" ]; then
    echo "demo: some punch was lost or received twice" >&2
    exit 1
fi
echo "Every punch was received exactly once."
