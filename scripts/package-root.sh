#!/usr/bin/env bash
# Installs the Debian package built by scripts/package.sh into a throw-away Debian 12 root
# (mmdebstrap, minimal variant) with apt, as an administrator would, and checks what the maintainer
# scripts leave: the service user in dialout, the directories and their owners, the lock directory
# in /run; then the programs, run as the service user with the packaged settings, create the
# store, keep the company codes (the key file with the store) and report the status; the first-start
# step of the unit never replaces a store; a purge keeps the store unless asked to delete it.
# Needs root (chroot, mounts). Packages come from the machine's own apt sources; the machine's apt
# cache is shared, so a second run downloads nothing.
#   scripts/package-root.sh [BUILD_DIR]
#   scripts/package-root.sh --base DIR   only makes the bare Debian root in the empty directory DIR
# With VTS_RAIZ_BASE=DIR, the checks use the bare root made there beforehand (the test command makes
# it while its other steps run) and remove it when they end, as they do their own.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "package-root: needs root (chroot); skipped" >&2
    exit 0
fi
falla() { echo "throw-away root check FAILED: $*" >&2; exit 1; }
# mmdebstrap rather than debootstrap: it resolves and unpacks with apt and dpkg in a few calls, about
# half debootstrap's time and CPU here.
hacer_base() {
    local espejo
    espejo=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
    chmod 0755 "$1" # the root of a system: every user walks through it
    mmdebstrap --variant=minbase --quiet bookworm "$1" "${espejo:-http://deb.debian.org/debian}" >"$1.log" 2>&1 ||
        { tail -20 "$1.log" >&2; falla "mmdebstrap"; }
    rm -f "$1.log"
}
if [ "${1:-}" = --base ]; then
    hacer_base "$2"
    exit 0
fi
build=${1:-$top/build}
deb=$(ls "$build"/veltiemposync_*.deb)

raiz=${VTS_RAIZ_BASE:-$(mktemp -d /var/tmp/vts-raiz.XXXXXX)}
montajes=()
limpiar() {
    for ((i = ${#montajes[@]} - 1; i >= 0; i--)); do umount -l "${montajes[$i]}" 2>/dev/null || true; done
    rm -rf --one-file-system "$raiz"
}
trap limpiar EXIT
if [ -n "${VTS_RAIZ_BASE:-}" ]; then
    [ -f "$raiz/etc/debian_version" ] || falla "the bare root in $raiz is not complete"
else
    hacer_base "$raiz"
fi
mkdir -p "$raiz/var/cache/apt/archives"
mount --bind /var/cache/apt/archives "$raiz/var/cache/apt/archives"
montajes+=("$raiz/var/cache/apt/archives")
mount -t proc proc "$raiz/proc"
montajes+=("$raiz/proc")
cp "$deb" "$raiz/tmp/veltiemposync.deb"

en_raiz() { chroot "$raiz" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
# A command as the service user, in the environment the unit gives it.
como_usuario() {
    chroot --userspec=veltiemposync:veltiemposync "$raiz" env -i PATH=/usr/bin:/bin HOME=/var/lib/veltiemposync \
        LANG=C.UTF-8 "$@"
}
# The CLI with the packaged settings, as docs/servicio.md tells.
como_servicio() { como_usuario veltiemposync-cli --config /etc/veltiemposync "$@"; }
instalar() {
    en_raiz sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends /tmp/veltiemposync.deb' >"$raiz/tmp/apt.log" 2>&1 ||
        { tail -30 "$raiz/tmp/apt.log" >&2; falla "apt-get install"; }
}

instalar
en_raiz id -nG veltiemposync | tr ' ' '\n' | grep -qx dialout || falla "the service user is not in dialout"
propietario() { en_raiz stat -c '%U:%G %a' "$1"; }
[ "$(propietario /var/lib/veltiemposync)" = "veltiemposync:veltiemposync 2770" ] ||
    falla "/var/lib/veltiemposync: $(propietario /var/lib/veltiemposync)"
[ "$(propietario /etc/veltiemposync)" = "root:veltiemposync 750" ] || falla "/etc/veltiemposync: $(propietario /etc/veltiemposync)"
[ "$(propietario /etc/veltiemposync/VelTiempoSync.ini)" = "root:veltiemposync 640" ] || falla "the settings file's owner or mode"
[ "$(propietario /run/veltiemposync)" = "veltiemposync:veltiemposync 2770" ] || falla "/run/veltiemposync"
[ "$(propietario /run/veltiemposync/firebird-lock)" = "veltiemposync:veltiemposync 2770" ] ||
    falla "/run/veltiemposync/firebird-lock: $(propietario /run/veltiemposync/firebird-lock)"

# The unit's first-start step, then the administrator's first commands.
almacen=/var/lib/veltiemposync/VelTiempoSync.gdb
inicio=$(sed -n 's/^ExecStartPre=//p' "$raiz/usr/lib/systemd/system/veltiemposync.service" | sed "s|%S|/var/lib|g")
primer_arranque() {
    como_usuario VELTIEMPOSYNC_CONFIG=/etc/veltiemposync sh -c "$inicio" || falla "the unit's first-start step"
}
primer_arranque
[ -f "$raiz$almacen" ] || falla "the first start made no store"
como_servicio settings set companyId 4242 >/dev/null
echo "clave-de-prueba" | como_servicio settings set companyCtrl - >/dev/null
[ "$(como_servicio settings get companyId)" = 4242 ] || falla "the company code was not kept"
clave=/etc/veltiemposync/secretos.key
[ "$(propietario "$clave")" = "root:veltiemposync 640" ] || falla "the installation's key file: $(propietario "$clave" 2>&1)"
ls "$raiz/run/veltiemposync/firebird-lock/" | grep -q . || falla "the engine's lock files are not under /run"
[ "$(cat "$raiz$almacen.bloqueos")" = /run/veltiemposync/firebird-lock ] || falla "the store's lock directory is not recorded"
# An administrator who names only the store follows the record, never a directory of their own.
[ "$(como_usuario veltiemposync-cli --database "$almacen" settings get companyId)" = 4242 ] ||
    falla "a command with only --database does not open the service's store"
[ ! -e "$raiz/var/lib/veltiemposync/firebird-lock" ] || falla "a command made a second lock directory"
# The installed programs find the installation's settings without --config (the desktop program from
# its menu entry does the same); a user outside the group is told to join it.
[ "$(como_usuario veltiemposync-cli settings get companyId)" = 4242 ] ||
    falla "the installed CLI does not find /etc/veltiemposync by itself"
extrano=$(chroot --userspec=nobody:nogroup "$raiz" env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 \
    veltiemposync-cli settings get companyId 2>&1 || true)
grep -q "debe ser miembro del grupo veltiemposync" <<<"$extrano" || falla "a stranger is not told why: $extrano"
# A second first start leaves the store that holds the codes.
primer_arranque
[ "$(como_servicio settings get companyId)" = 4242 ] || falla "a restart replaced the store"
como_servicio status --json >"$raiz/tmp/estado.json" || true
grep -q '"ok": true' "$raiz/tmp/estado.json" || falla "status --json: $(cat "$raiz/tmp/estado.json")"

# The daily backup's units are installed; its command, as the unit runs it, makes a verified backup
# beside the store, which restores into a new store with the codes; the live store is never
# overwritten.
for u in veltiemposync-copia.service veltiemposync-copia.timer; do
    [ -f "$raiz/usr/lib/systemd/system/$u" ] || falla "$u is not installed"
done
if [ -x "$raiz/usr/bin/systemctl" ]; then
    [ -L "$raiz/etc/systemd/system/timers.target.wants/veltiemposync-copia.timer" ] ||
        falla "the backup timer is not enabled"
fi
copia=$(sed -n 's/^ExecStart=//p' "$raiz/usr/lib/systemd/system/veltiemposync-copia.service")
como_usuario VELTIEMPOSYNC_CONFIG=/etc/veltiemposync $copia >/dev/null || falla "the backup unit's command"
hecha=$(cd "$raiz/var/lib/veltiemposync/copias" && ls VelTiempoSync-*.fbk | head -1)
[ -n "$hecha" ] || falla "no backup in /var/lib/veltiemposync/copias"
! como_servicio restore "/var/lib/veltiemposync/copias/$hecha" >/dev/null 2>&1 || falla "restore wrote over the live store"
como_servicio --database /var/lib/veltiemposync/Restaurada.gdb restore "/var/lib/veltiemposync/copias/$hecha" >/dev/null ||
    falla "restore"
[ "$(como_usuario veltiemposync-cli --config /etc/veltiemposync --database /var/lib/veltiemposync/Restaurada.gdb \
    settings get companyId)" = 4242 ] || falla "the restored store lacks the company code"

# Remove and purge keep the store; a purge asked to delete it takes the store and the user.
en_raiz dpkg --purge veltiemposync >/dev/null 2>&1 || falla "dpkg --purge"
[ -f "$raiz$almacen" ] || falla "a purge deleted the store"
[ ! -e "$raiz/run/veltiemposync" ] || falla "a purge left /run/veltiemposync"
instalar
[ "$(como_servicio settings get companyId)" = 4242 ] || falla "a reinstallation does not find the kept store"
en_raiz env VELTIEMPOSYNC_PURGE_STORE=yes dpkg --purge veltiemposync >/dev/null 2>&1 || falla "dpkg --purge (store)"
[ ! -e "$raiz/var/lib/veltiemposync" ] || falla "a purge asked to delete the store kept it"
! en_raiz getent passwd veltiemposync >/dev/null || falla "a purge of the store kept the user"
echo "throw-away root checks passed: $(basename "$deb") installed, used and purged in a Debian 12 root"
