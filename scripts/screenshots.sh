#!/usr/bin/env bash
# Screenshots of the desktop program for the README: starts the demo's two emulated terminals and
# the service simulator on loopback (127.0.0.1:443, so root or the bind capability), lays out an
# installation as scripts/demo.sh does, runs VelTiempoSync under Xvfb with a notification area
# (trayer) and saves PNGs of the idle window, the window during a run, the configuration dialog, the
# tray menu, the terminal, punch search and full download dialogs, a failed run (the grid's
# tooltips with the causes and the last contact, the tray's error picture and tooltip) and a question
# box with Qt's own buttons in Spanish into docs/screenshots/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
# SCREENSHOTS_NO_BUILD=1: the programs of build/ as they are (already built).
[ -n "${SCREENSHOTS_NO_BUILD:-}" ] || scripts/build.sh

out="$top/docs/screenshots"
work=$(mktemp -d)
inst="$work/bin"
mkdir -p "$out" "$inst"
cp build/bin/VelTiempoSync build/bin/veltiemposync-cli build/bin/VelTiempoSync.sql "$inst/"
export XDG_CONFIG_HOME="$work/config"
export LANG=es_ES.UTF-8 # the grid's dates in the Spanish short form
cli="$inst/veltiemposync-cli"

pids=()
gui_pid=
cleanup() {
    # The program keeps running on SIGTERM while the database library holds it; nothing of it is
    # worth keeping here.
    if [ -n "$gui_pid" ]; then kill -9 "$gui_pid" 2>/dev/null || true; fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# start VAR LOG WORD COMMAND...: see scripts/arrancar.sh.
source "$top/scripts/arrancar.sh"
# wait_for DESCRIPTION COMMAND...: retries COMMAND for up to WAIT_S seconds (20 by default).
wait_for() {
    local what="$1"
    shift
    for _ in $(seq $((${WAIT_S:-20} * 10))); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "screenshots: timed out waiting for $what (the screen: $work/../screenshots-failed.png)" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$work/../screenshots-failed.png" 2>/dev/null
    exit 1
}

start port1 "$work/entrada.log" PORT build/bin/anviz-emulator --port 0 --device-id 1 --generate 35
entrada_pid=${pids[-1]}
# Enough records on the second terminal for a run that lasts while it is photographed.
start port2 "$work/almacen.log" PORT build/bin/anviz-emulator --port 0 --device-id 2 --generate 30000
almacen_pid=${pids[-1]}
start sim_port "$work/sim.log" PORT build/bin/veltiempo-sim --host 127.0.0.1 --port 443 --name localhost \
    --cert-out "$work/sim-cert.pem" --company "DEMO:demo-ctrl:Relojes Demo S.L." --terminal T-ENTRADA:Entrada \
    --terminal T-ALMACEN:Almacén --version 2099.01.01 --punches-out "$work/sim-punches.tsv"
printf '[ServicioWeb]\nHost=localhost\nFicheroCAExtra=%s\n' "$work/sim-cert.pem" >"$inst/VelTiempoSync.ini"
"$cli" init-db "$inst/VelTiempoSync.gdb" >/dev/null
"$cli" settings set companyId DEMO >/dev/null
echo demo-ctrl | "$cli" settings set companyCtrl - >/dev/null
"$cli" import --yes >/dev/null
"$cli" terminal set 1 --tipo ANVIZ --id-terminal 1 --conexion IP --direccion "127.0.0.1:$port1" --activo S >/dev/null
"$cli" terminal set 2 --tipo ANVIZ --id-terminal 2 --conexion IP --direccion "127.0.0.1:$port2" --activo S >/dev/null
"$cli" sync --terminal 1 >/dev/null
# The simulator names a later version; the program checks once a day, so today's check is undone.
"$cli" settings set FECHA_ULTIMA_COMPROBACION_VERSION 20000101 >/dev/null

display=:$((90 + RANDOM % 100))
# Tall enough for the terminal dialog, the tallest window.
ancho=1100 alto=800
Xvfb "$display" -screen 0 "${ancho}x${alto}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
wait_for "the virtual display" xdpyinfo
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true --tint 0xd8d8d8 \
    --transparent true --alpha 0 >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for "the notification area" xdotool search --class trayer

"$inst/VelTiempoSync" >"$work/gui.log" 2>&1 &
gui_pid=$!
wait_for "the main window" xdotool search --onlyvisible --name '^VelTiempoSync$'
win=$(xdotool search --onlyvisible --name '^VelTiempoSync$' | head -1)
sleep 1 # first paint
shot() { import -window "$1" "$out/$2"; }

# "Sincronizar" (392, 16, 80 x 49): the second terminal's download keeps the run going a while.
xdotool mousemove --window "$win" 432 40 click 1
sleep 2
shot "$win" main-sincronizando.png
# Each terminal's cycle ends with its line in the program's log; then the run cleans up.
ended() { grep -q 'T-ALMACEN' "$inst/VelTiempoSync.log"; }
WAIT_S=180 wait_for "the end of the run" ended
sleep 3
shot "$win" main.png

# "Configuración" (768, 16, 80 x 49).
xdotool mousemove --window "$win" 808 40 click 1
wait_for "the configuration dialog" xdotool search --onlyvisible --name 'Configuraci'
dlg=$(xdotool search --onlyvisible --name 'Configuraci' | head -1)
sleep 0.5
shot "$dlg" configuracion.png
xdotool mousemove --window "$dlg" 503 93 click 1 # Cancelar
sleep 0.5

# The tray icon's menu: a right click on the icon, the notification area's last 24 pixels at the
# bottom right of the screen; the menu opens above it.
xdotool mousemove $((ancho - 12)) $((alto - 12)) click 3
sleep 1
import -window root -crop "300x140+$((ancho - 300))+$((alto - 140))" "$out/bandeja.png"
xdotool key Escape

# The dialogs of the terminal group (group at 16, 80; buttons 25 px below its top). The grid's
# first row is the first terminal; Down moves to the second.
grid_row1() { xdotool mousemove --window "$win" 240 166 click 1; sleep 0.3; }
dialog() { # NAME-PATTERN: waits for the dialog and prints its window id
    wait_for "the dialog $1" xdotool search --onlyvisible --name "$1"
    xdotool search --onlyvisible --name "$1" | head -1
}

# "Configurar el Terminal" (13, 25) on the first terminal.
grid_row1
xdotool mousemove --window "$win" 43 117 click 1
dlg=$(dialog 'del Terminal$')
sleep 0.5
shot "$dlg" terminal.png
xdotool key Escape
sleep 0.5

# "Buscar marcajes del Terminal" (77, 25) on the second terminal; the state combo (its first entry,
# every punch) and "Buscar".
grid_row1
xdotool key --window "$win" Down
xdotool mousemove --window "$win" 107 117 click 1
dlg=$(dialog '^Buscar Marcajes$')
sleep 0.5
xdotool mousemove --window "$dlg" 307 135 click 1
sleep 0.5
xdotool key Home Return
sleep 0.3
xdotool mousemove --window "$dlg" 702 51 click 1
sleep 1
shot "$dlg" buscar-marcajes.png
xdotool key Escape
sleep 0.5

# "Descargar TODOS los marcajes" (176, 25) on the second terminal, photographed mid-download and
# then cancelled (what was stored stays; nothing is stored twice).
xdotool mousemove --window "$win" 284 117 click 1
dlg=$(dialog '^Descargar TODOS los marcajes del terminal$')
sleep 0.5
shot "$dlg" descargar-todos-inicio.png
xdotool key Return
sleep 0.4
shot "$dlg" descargar-todos.png
xdotool key Escape
wait_for "the download to stop" sh -c "! xdotool search --onlyvisible --name '^Descargar TODOS'"

# The second terminal stops answering (its emulator ends), the first one holds five new punches and
# the service is down (the simulator ends): a run from the window fails on both, the first one's
# upload with its cause. The grid's error pictures, the tooltips with the stored errors and the last
# contact, the tray's error picture with its tooltip, and its notification.
kill "$almacen_pid"
sim_pid=${pids[2]}
kill "$sim_pid"
kill "$entrada_pid"
wait "$entrada_pid" 2>/dev/null || true
for i in 1 2 3 4 5; do echo "10$i;0;$(date +%Y-%m-%d) 0$i:00:00"; done >"$work/nuevos.txt"
start port1b "$work/entrada2.log" PORT build/bin/anviz-emulator --port "$port1" --device-id 1 \
    --records "$work/nuevos.txt"
lineas=$(grep -c 'T-ALMACEN' "$inst/VelTiempoSync.log" || true)
xdotool mousemove --window "$win" 432 40 click 1
failed() { [ "$(grep -c 'T-ALMACEN' "$inst/VelTiempoSync.log")" -gt "$lineas" ]; }
WAIT_S=60 wait_for "the failed run" failed
sleep 2
import -window root "$out/main-error.png"
# The pointer over the second row's "ULTIMA DESCARGA" cell.
xdotool mousemove --window "$win" 560 184
sleep 2
import -window root -crop "950x200+$(xdotool getwindowgeometry "$win" | awk '/Position/ {split($2, p, ","); print p[1] + 100 "+" p[2] + 130}')" \
    "$out/main-error-aviso.png"
# The pointer over the first row's "ULTIMO ENVIO" cell: the upload's error with its cause.
xdotool mousemove --window "$win" 830 166
sleep 2
import -window root -crop "950x200+$(xdotool getwindowgeometry "$win" | awk '/Position/ {split($2, p, ","); print p[1] + 10 "+" p[2] + 130}')" \
    "$out/main-error-envio.png"
xdotool mousemove $((ancho - 12)) $((alto - 12))
sleep 2
import -window root -crop "620x200+$((ancho - 620))+$((alto - 200))" "$out/bandeja-error.png"

# "Salir" (864, 40, 80 x 25) asks first: a question box with Qt's own buttons in Spanish. "No".
xdotool mousemove --window "$win" 904 52 click 1
two_windows() { [ "$(xdotool search --onlyvisible --name '^VelTiempoSync$' | wc -l)" -ge 2 ]; }
wait_for "the exit question" two_windows
sleep 1
import -window root "$out/pregunta-salir.png"
xdotool key Escape

echo "Screenshots in $out:"
ls -1 "$out"
