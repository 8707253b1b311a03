#!/usr/bin/env bash
# Builds the Debian package from an existing build directory (default build/) and checks it: the
# file list, the documentation an administrator expects (copyright, changelog, manual pages, bash
# completion, AppStream metadata), stripped programs with their debug information in the -dbgsym
# package, the maintainer scripts, the systemd unit (systemd-analyze verify against the unpacked
# package), and the unpacked programs creating and reading a store with the packaged engine root.
# lintian (installed by the test command) must report no error.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
cd "$build"
# The unit and the desktop entries name the programs by their installed path.
cmake -DCMAKE_INSTALL_PREFIX=/usr . >/dev/null
rm -f veltiemposync_*.deb veltiemposync-dbgsym_*.ddeb
cpack -G DEB >/dev/null
deb=$(ls veltiemposync_*.deb)
dbgsym=$(ls veltiemposync-dbgsym_*.ddeb)
echo "== $deb"
dpkg-deb --info "$deb"

falla() { echo "package check FAILED: $*" >&2; exit 1; }
contenido=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/veltiemposync-cli ./usr/share/veltiemposync/VelTiempoSync.sql \
    ./usr/lib/veltiemposync/firebird/firebird.conf ./usr/lib/veltiemposync/firebird/plugins \
    ./usr/lib/systemd/system/veltiemposync.service ./usr/lib/tmpfiles.d/veltiemposync.conf \
    ./usr/lib/systemd/system/veltiemposync-copia.service ./usr/lib/systemd/system/veltiemposync-copia.timer \
    ./etc/veltiemposync/VelTiempoSync.ini \
    ./usr/share/doc/veltiemposync/servicio.md ./usr/share/doc/veltiemposync/copyright \
    ./usr/share/doc/veltiemposync/changelog.Debian.gz ./usr/share/man/man1/veltiemposync-cli.1.gz \
    ./usr/share/bash-completion/completions/veltiemposync-cli; do
    grep -q " $f\( \|$\)" <<<"$contenido" || falla "missing $f"
done
if grep -q "^add_executable(VelTiempoSync" "$top/app/CMakeLists.txt" 2>/dev/null && [ -x bin/VelTiempoSync ]; then
    for f in ./usr/bin/VelTiempoSync ./usr/share/applications/veltiemposync.desktop \
        ./usr/share/veltiemposync/autostart/veltiemposync.desktop \
        ./usr/share/icons/hicolor/scalable/apps/veltiemposync.svg ./usr/share/man/man1/VelTiempoSync.1.gz \
        ./usr/share/metainfo/com.veltiempo.VelTiempoSync.metainfo.xml; do
        grep -q " $f\( \|$\)" <<<"$contenido" || falla "missing $f"
    done
fi
campo() { dpkg-deb --field "$deb" "$1"; }
campo Depends | grep -q "libfbclient2" || falla "Depends lacks the computed libraries: $(campo Depends)"
campo Depends | grep -q "firebird3.0-server-core" || falla "Depends lacks the engine"
campo Depends | grep -q "firebird3.0-utils" || falla "Depends lacks the engine's tools (gbak, for the backups)"
grep -q "ServerMode = Classic" < <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/veltiemposync/firebird/firebird.conf) ||
    falla "the engine root is not in Classic mode"

raiz=$(mktemp -d)
trap 'rm -rf "$raiz"' EXIT
dpkg-deb --extract "$deb" "$raiz"
dpkg-deb --control "$deb" "$raiz/DEBIAN"

# The documentation: the changelog's newest entry is this version, the copyright file is
# machine-readable, the manual page names every command the program's help lists.
doc="$raiz/usr/share/doc/veltiemposync"
version=$(campo Version)
gzip -dc "$doc/changelog.Debian.gz" >"$raiz/changelog"
[ "$(dpkg-parsechangelog -l "$raiz/changelog" -S Version)" = "$version" ] ||
    falla "the changelog's newest entry is not $version: add one to packaging/debian/changelog"
head -1 "$doc/copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    falla "the copyright file is not in the machine-readable format"
manual=$(gzip -dc "$raiz/usr/share/man/man1/veltiemposync-cli.1.gz" | sed 's/\\-/-/g')
ordenes=$(LC_ALL=C LANGUAGE= "$raiz/usr/bin/veltiemposync-cli" --help |
    sed -n '/^Órdenes:/,/^$/s/^  \([a-z][a-z -]*[a-z]\)\(  .*\)\?$/\1/p')
grep -q "^status$" <<<"$ordenes" || falla "the commands of --help were not read: $ordenes"
while read -r orden; do
    grep -q "^\.B[IR]* \"\?$orden\b" <<<"$manual" || falla "the manual page lacks the command '$orden'"
done <<<"$ordenes"
if [ -f "$raiz/usr/share/metainfo/com.veltiempo.VelTiempoSync.metainfo.xml" ]; then
    grep -q "<release version=\"${version%-*}\"" "$raiz/usr/share/metainfo/com.veltiempo.VelTiempoSync.metainfo.xml" ||
        falla "the AppStream metadata names no release ${version%-*}"
fi
# The programs carry no debug information; the -dbgsym package holds it, by build id.
depuracion=$(dpkg-deb --contents "$dbgsym")
for p in "$raiz"/usr/bin/*; do
    secciones=$(readelf -S "$p")
    ! grep -q '\.debug_info' <<<"$secciones" || falla "$(basename "$p") is not stripped"
    id=$(readelf -n "$p" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
    grep -q "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$depuracion" ||
        falla "the debug information of $(basename "$p") is not in $dbgsym"
done
if command -v lintian >/dev/null; then
    informe=$(lintian --no-tag-display-limit "$deb" 2>&1) || true
    if grep -q "^E: " <<<"$informe"; then falla "lintian: $(grep "^E: " <<<"$informe")"; fi
    grep "^W: " <<<"$informe" || true
fi
for s in postinst prerm postrm; do sh -n "$raiz/DEBIAN/$s" || falla "$s does not parse"; done
# The service and the programs the administrator runs with the packaged settings share one lock
# directory, in memory.
grep -qx "DirectorioBloqueos=/run/veltiemposync/firebird-lock" "$raiz/etc/veltiemposync/VelTiempoSync.ini" ||
    falla "the packaged settings do not name the lock directory under /run"
! grep -q "FIREBIRD_LOCK" "$raiz/usr/lib/systemd/system/veltiemposync.service" ||
    falla "the unit names a lock directory of its own: only the packaged settings may"
conffiles=$(cat "$raiz/DEBIAN/conffiles" 2>/dev/null || true)
grep -qx /etc/veltiemposync/VelTiempoSync.ini <<<"$conffiles" || falla "the settings file is not a conffile"

# The units as systemd reads them, their programs taken from the unpacked package.
mkdir -p "$raiz/unidad"
for u in veltiemposync.service veltiemposync-copia.service veltiemposync-copia.timer; do
    sed "s|/usr/bin/|$raiz/usr/bin/|g" "$raiz/usr/lib/systemd/system/$u" >"$raiz/unidad/$u"
done
# The daily backup runs the CLI's backup as the service user with the daemon's hardening.
grep -qx "ExecStart=/usr/bin/veltiemposync-cli backup" "$raiz/usr/lib/systemd/system/veltiemposync-copia.service" ||
    falla "the backup unit does not run veltiemposync-cli backup"
for clave in User=veltiemposync ProtectSystem=strict NoNewPrivileges=yes CapabilityBoundingSet= PrivateTmp=yes; do
    grep -qx "$clave" "$raiz/usr/lib/systemd/system/veltiemposync-copia.service" || falla "the backup unit lacks $clave"
done
grep -q "enable veltiemposync-copia.timer" "$raiz/DEBIAN/postinst" || falla "postinst does not enable the backup timer"
# A key it does not know is only a warning there; here it fails the check.
if command -v systemd-analyze >/dev/null; then
    aviso=$(systemd-analyze verify "$raiz/unidad/veltiemposync.service" "$raiz/unidad/veltiemposync-copia.timer" \
        "$raiz/unidad/veltiemposync-copia.service" 2>&1) || falla "systemd-analyze verify: $aviso"
    [ -z "$aviso" ] || falla "systemd-analyze verify: $aviso"
fi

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
