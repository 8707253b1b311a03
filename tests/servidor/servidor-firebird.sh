#!/usr/bin/env bash
# A private Firebird server for the tests of a store on a server, never the system's instance:
#   servidor-firebird.sh start DIR   lays out an engine root in DIR (its own firebird.conf on a free
#                                    loopback port, wire encryption required, its own security
#                                    database and lock directory), starts the server and creates
#                                    the administrator and the program's user; writes DIR/estado
#   servidor-firebird.sh stop DIR    stops that server (by the process id it recorded) and removes DIR
# The tests read DIR/estado: the port, the administrator's and the program user's names and
# passwords, lines NAME=value. FB_SERVIDOR names the server program (default /usr/sbin/firebird).
set -euo pipefail
orden=${1:?start|stop}
dir=${2:?DIR}
servidor=${FB_SERVIDOR:-/usr/sbin/firebird}
sistema=${FB_RAIZ_SISTEMA:-/usr/lib/$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)/firebird/3.0}

parar() {
    [ -f "$dir/pid" ] || return 0
    local pid
    pid=$(cat "$dir/pid")
    if kill -0 "$pid" 2>/dev/null && grep -q firebird "/proc/$pid/cmdline" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/pid"
}

if [ "$orden" = stop ]; then
    parar
    rm -rf "$dir"
    exit 0
fi

if [ ! -x "$servidor" ]; then
    echo "servidor-firebird: $servidor is missing: install the Debian package firebird3.0-server (scripts/install-deps.sh)" >&2
    exit 1
fi
parar
rm -rf "$dir"
mkdir -p "$dir/bloqueos" "$dir/datos"
chmod 0777 "$dir/datos"
for e in plugins intl plugins.conf firebird.msg; do ln -s "$sistema/$e" "$dir/$e"; done
# A free loopback port, chosen now; the server binds it a moment later.
puerto=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$dir/firebird.conf" <<CONF
ServerMode = Super
RemoteServicePort = $puerto
RemoteBindAddress = 127.0.0.1
WireCrypt = Required
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
SecurityDatabase = $dir/security3.fdb
UdfAccess = None
CONF
cat >"$dir/databases.conf" <<CONF
security.db = $dir/security3.fdb
CONF
clave_admin=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
clave_programa=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
export FIREBIRD="$dir" FIREBIRD_LOCK="$dir/bloqueos"
unset ISC_USER ISC_PASSWORD
# The security database and its users, through the embedded engine of this root (nobody else
# reads it yet).
isql-fb -q -user SYSDBA >/dev/null <<SQL
CREATE DATABASE '$dir/security3.fdb';
CREATE USER SYSDBA PASSWORD '$clave_admin' USING PLUGIN Srp;
CREATE USER VELTIEMPO PASSWORD '$clave_programa' USING PLUGIN Srp;
COMMIT;
SQL
setsid "$servidor" >"$dir/servidor.log" 2>&1 </dev/null &
echo $! >"$dir/pid"
# Ready once it answers on its port as the administrator.
listo=0
for _ in $(seq 200); do
    if ISC_PASSWORD=$clave_admin fbsvcmgr "127.0.0.1/$puerto:service_mgr" -user SYSDBA -info_server_version >/dev/null 2>&1; then
        listo=1
        break
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.05
done
if [ "$listo" != 1 ]; then
    echo "servidor-firebird: the server did not start; its log:" >&2
    cat "$dir/servidor.log" >&2 || true
    parar
    exit 1
fi
cat >"$dir/estado" <<EST
PUERTO=$puerto
ADMIN=SYSDBA
CLAVE_ADMIN=$clave_admin
USUARIO=VELTIEMPO
CLAVE=$clave_programa
DATOS=$dir/datos
EST
echo "servidor-firebird: listening on 127.0.0.1:$puerto (root $dir)"
