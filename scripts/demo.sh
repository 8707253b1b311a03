#!/usr/bin/env bash
# The main job from one command: build, create a fresh demo database and show what the program holds.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
scripts/build.sh
cli="$top/build/bin/veltiemposync-cli"
demo="$top/demo"
rm -rf "$demo"
mkdir -p "$demo"
export XDG_CONFIG_HOME="$demo/config"   # the demo's own key file for protected settings
db="$demo/VelTiempoSync.gdb"

step() { printf '\n$ %s\n' "$*"; "$@"; }
step "$cli" init-db "$db"
step "$cli" --database "$db" settings get URL_VELTIEMPO_BASE_WS
step "$cli" --database "$db" settings get PERIODO_ACTUALIZACION_MIN
step "$cli" --database "$db" settings set companyCtrl demo-ctrl-code
step "$cli" --database "$db" settings get companyCtrl
step "$cli" --database "$db" terminals
