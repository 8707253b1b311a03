# Sourced by bench/run: the section `servidor`. B1, B3 and B5 on a store served by a private
# Firebird server on loopback (tests/servidor/servidor-firebird.sh: an engine root of its own in the
# work folder, a free port, wire encryption required; never the system's instance or port 3050),
# each beside the same scenario on the embedded store run right before it (the ratio
# server/embedded) and against its own reference through the server (its engine's floor); then the
# run lock on both kinds of store. The scenarios connect to the server as its administrator
# (ISC_USER and ISC_PASSWORD, set in this section's subshell only).
servidor() {
    local fb="$trabajo/servidor-fb" r
    paso "server store: starting a private Firebird server on loopback"
    "$raiz/tests/servidor/servidor-firebird.sh" start "$fb" >>"$trabajo/bench.log"
    pids+=("$(cat "$fb/pid")")
    local s
    s="127.0.0.1/$(sed -n 's/^PUERTO=//p' "$fb/estado"):$trabajo"
    local clave
    clave=$(sed -n 's/^CLAVE_ADMIN=//p' "$fb/estado")
    enservidor() { ISC_USER=SYSDBA ISC_PASSWORD=$clave "$@"; }

    for r in $(seq 1 "$RONDAS"); do
        rm -f "$trabajo"/*.gdb
        paso "server round $r/$RONDAS - B1: download phase, $N new records, embedded then on the server"
        bench crear-bd --bd "$trabajo/e1.gdb"
        descarga B1s.embebido "$trabajo/e1.gdb" "$N"
        enservidor bench crear-bd --bd "$s/s1.gdb"
        enservidor descarga B1s.valor "$s/s1.gdb" "$N"
        paso "server round $r/$RONDAS - B1 reference on the server: $N inserts, one transaction, one prepared statement"
        enservidor bench crear-bd --bd "$s/sref1.gdb"
        enservidor bench insercion --clave B1s.ref --bd "$s/sref1.gdb" --n "$N"
        # Each send works on a copy of the store its download filled (the server has let it go).
        cp "$trabajo/e1.gdb" "$trabajo/e3.gdb"
        for x in s3 s3r; do cp "$trabajo/s1.gdb" "$trabajo/$x.gdb"; done
        paso "server round $r/$RONDAS - B3: send phase, $N pending punches, embedded then on the server"
        envio envio B3s.embebido "$trabajo/e3.gdb" "$N"
        enservidor envio envio B3s.valor "$s/s3.gdb" "$N"
        paso "server round $r/$RONDAS - B3 reference on the server: prebuilt requests, the engine's client API"
        enservidor envio transporte-motor B3s.ref "$s/s3r.gdb" "$N"
        carga
    done

    rm -f "$trabajo"/*.gdb
    paso "server B5: filling $HISTORIA and $HISTORIA_PEQUENA punches over 50 terminals (embedded)"
    bench crear-bd --bd "$trabajo/h.gdb"
    bench relleno --clave relleno.servidor --bd "$trabajo/h.gdb" --marcajes "$HISTORIA"
    bench crear-bd --bd "$trabajo/hp.gdb"
    bench relleno --clave relleno.servidor.pequeno --bd "$trabajo/hp.gdb" --marcajes "$HISTORIA_PEQUENA"
    paso "server B5: punch search, \"Error\" filter, embedded then the same files through the server"
    bench busqueda --clave B5s.embebido --bd "$trabajo/h.gdb"
    enservidor bench busqueda --clave B5s.valor --bd "$s/h.gdb"
    enservidor bench busqueda --clave B5s.ref --bd "$s/hp.gdb"

    rm -f "$trabajo"/*.gdb
    paso "run lock: take, let go, and after a kill -9 of its holder; embedded, then on the server"
    bench crear-bd --bd "$trabajo/l.gdb"
    bench bloqueo --clave L.embebido --bd "$trabajo/l.gdb"
    enservidor bench crear-bd --bd "$s/ls.gdb"
    enservidor bench bloqueo --clave L.servidor --bd "$s/ls.gdb"
    rm -f "$trabajo"/*.gdb
    carga
    "$raiz/tests/servidor/servidor-firebird.sh" stop "$fb" >>"$trabajo/bench.log"
}
