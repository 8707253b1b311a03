#!/usr/bin/env bash
# Builds the Debian package from an existing build directory (default build/) and checks it: the
# file list, the maintainer scripts, the systemd unit (systemd-analyze verify against the unpacked
# package), and the unpacked programs creating and reading a store with the packaged engine root.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
cd "$build"
# The unit and the desktop entries name the programs by their installed path.
cmake -DCMAKE_INSTALL_PREFIX=/usr . >/dev/null
rm -f veltiemposync_*.deb
cpack -G DEB >/dev/null
deb=$(ls veltiemposync_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"

falla() { echo "package check FAILED: $*" >&2; exit 1; }
contenido=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/veltiemposync-cli ./usr/share/veltiemposync/VelTiempoSync.sql \
    ./usr/lib/veltiemposync/firebird/firebird.conf ./usr/lib/veltiemposync/firebird/plugins \
    ./usr/lib/systemd/system/veltiemposync.service ./usr/lib/tmpfiles.d/veltiemposync.conf \
    ./etc/veltiemposync/VelTiempoSync.ini \
    ./usr/share/doc/veltiemposync/servicio.md; do
    grep -q " $f\( \|$\)" <<<"$contenido" || falla "missing $f"
done
if grep -q "^add_executable(VelTiempoSync" "$top/app/CMakeLists.txt" 2>/dev/null && [ -x bin/VelTiempoSync ]; then
    for f in ./usr/bin/VelTiempoSync ./usr/share/applications/veltiemposync.desktop \
        ./usr/share/veltiemposync/autostart/veltiemposync.desktop \
        ./usr/share/icons/hicolor/scalable/apps/veltiemposync.svg; do
        grep -q " $f\( \|$\)" <<<"$contenido" || falla "missing $f"
    done
fi
campo() { dpkg-deb --field "$deb" "$1"; }
campo Depends | grep -q "libfbclient2" || falla "Depends lacks the computed libraries: $(campo Depends)"
campo Depends | grep -q "firebird3.0-server-core" || falla "Depends lacks the engine"
grep -q "ServerMode = Classic" < <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/veltiemposync/firebird/firebird.conf) ||
    falla "the engine root is not in Classic mode"

raiz=$(mktemp -d)
trap 'rm -rf "$raiz"' EXIT
dpkg-deb --extract "$deb" "$raiz"
dpkg-deb --control "$deb" "$raiz/DEBIAN"
for s in postinst prerm postrm; do sh -n "$raiz/DEBIAN/$s" || falla "$s does not parse"; done
# The service and the programs the administrator runs with the packaged settings share one lock
# directory, in memory.
grep -qx "DirectorioBloqueos=/run/veltiemposync/firebird-lock" "$raiz/etc/veltiemposync/VelTiempoSync.ini" ||
    falla "the packaged settings do not name the lock directory under /run"
! grep -q "FIREBIRD_LOCK" "$raiz/usr/lib/systemd/system/veltiemposync.service" ||
    falla "the unit names a lock directory of its own: only the packaged settings may"
conffiles=$(cat "$raiz/DEBIAN/conffiles" 2>/dev/null || true)
grep -qx /etc/veltiemposync/VelTiempoSync.ini <<<"$conffiles" || falla "the settings file is not a conffile"

# The unit as systemd reads it, its programs taken from the unpacked package.
mkdir -p "$raiz/unidad"
sed "s|/usr/bin/|$raiz/usr/bin/|g" "$raiz/usr/lib/systemd/system/veltiemposync.service" >"$raiz/unidad/veltiemposync.service"
# A key it does not know is only a warning there; here it fails the check.
aviso=$(systemd-analyze verify "$raiz/unidad/veltiemposync.service" 2>&1) || falla "systemd-analyze verify: $aviso"
[ -z "$aviso" ] || falla "systemd-analyze verify: $aviso"

# The unpacked programs with their own engine root and the settings of the package, pointed at a
# store in a scratch folder: the first start creates the store, a second reader works beside it.
cli="$raiz/usr/bin/veltiemposync-cli"
"$cli" --help | grep -q -- "--config DIR" || falla "--help"
conf="$raiz/conf"
mkdir -p "$conf"
printf '[BaseDatos]\nRuta=%s\n' "$raiz/estado/VelTiempoSync.gdb" >"$conf/VelTiempoSync.ini"
mkdir -p "$raiz/estado"
export XDG_CONFIG_HOME="$raiz/estado" HOME="$raiz/estado"
env -u FIREBIRD -u FIREBIRD_LOCK "$cli" --config "$conf" init-db "$raiz/estado/VelTiempoSync.gdb" >/dev/null
env -u FIREBIRD -u FIREBIRD_LOCK "$cli" --config "$conf" settings set companyId 4242 >/dev/null
[ "$(env -u FIREBIRD -u FIREBIRD_LOCK VELTIEMPOSYNC_CONFIG="$conf" "$cli" settings get companyId)" = 4242 ] ||
    falla "the unpacked program does not find its store through the settings"
[ -d "$raiz/estado/firebird-lock" ] || falla "the lock directory is not beside the store"
[ "$(cat "$raiz/estado/VelTiempoSync.gdb.bloqueos")" = firebird-lock ] || falla "the store's lock directory is not recorded"
echo "package checks passed: $build/$deb"
