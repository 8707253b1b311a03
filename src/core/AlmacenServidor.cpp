/*
 * Supports stores reached through a Firebird server. It builds and runs, in one transaction, the
 * GRANT statements the program's user needs. It keeps each store's credentials in a mutex-guarded
 * process-wide map, and implements a cross-process run lock as a row of CONFIGURACION.
 * TBloqueoEnAlmacen attaches using the remembered credentials, so RecordarCredencialesServidor
 * must be called for that store before Intentar if a user and password are to be sent. The lock is
 * held by an uncommitted update of the row; Soltar or the destructor rolls that update back and
 * detaches.
 */
#include "AlmacenServidor.h"

#include "Consulta.h"
#include "DModPrincipal.h"
#include "EstadoMotor.h"
#include "General.h"

#include <ibase.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <unistd.h>

namespace vts {
namespace {

struct TCredenciales {
    std::string usuario, clave;
};
std::mutex mutexCredenciales;
// The key is the store's connection string exactly as given, so a different spelling of the same
// store finds no entry.
std::map<std::string, TCredenciales> credenciales;

constexpr const char* kClaveBloqueo = "BLOQUEO_EJECUCIONES";

// The status says another transaction holds the row (or changed it since this one began).
bool EsConflicto(const ISC_STATUS* estado) {
    // A status vector is a list of kind/value pairs, and the loop stops at the first kind it does
    // not list.
    for (const ISC_STATUS* v = estado;
         v[0] == isc_arg_gds || v[0] == isc_arg_string || v[0] == isc_arg_number ||
         v[0] == isc_arg_interpreted || v[0] == isc_arg_sql_state;
         v += 2) {
        if (v[0] == isc_arg_gds && (v[1] == isc_lock_conflict || v[1] == isc_update_conflict ||
                                    v[1] == isc_deadlock || v[1] == isc_concurrent_transaction))
            return true;
        if (v[0] == isc_arg_end) break;
    }
    return false;
}

// An identifier as SQL reads it: in double quotes, with quotes inside doubled.
std::string Identificador(const std::string& nombre) {
    // For example, ab"c becomes "ab""c". Nothing else is escaped, and the name keeps its case.
    std::string r = "\"";
    for (char c : nombre)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

std::vector<std::string> Nombres(TdmPrincipal& dm, const std::string& sql) {
    std::vector<std::string> r;
    TConsulta q(dm);
    q.SQL(sql);
    for (q.Abrir(); !q.Eof(); q.Siguiente()) {
        std::string n = q.Fila().at(0).Texto();
        // Names read from the system tables carry trailing spaces, which are cut here before
        // quoting.
        while (!n.empty() && n.back() == ' ')
            n.pop_back();
        r.push_back(n);
    }
    q.Cerrar();
    return r;
}

} // namespace

std::vector<std::string> PermisosPrograma(TdmPrincipal& dm, const std::string& usuario) {
    const std::string quien = Identificador(usuario);
    std::vector<std::string> r;
    // Tables get full data rights, views get only SELECT, and generators get USAGE. System objects
    // are left out through RDB$SYSTEM_FLAG, and a view is told from a table by its non-null
    // RDB$VIEW_BLR.
    for (const auto& t : Nombres(dm, "select RDB$RELATION_NAME from RDB$RELATIONS where "
                                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null "
                                     "order by RDB$RELATION_NAME"))
        r.push_back("GRANT SELECT, INSERT, UPDATE, DELETE ON TABLE " + Identificador(t) + " TO USER " +
                    quien);
    for (const auto& v : Nombres(dm, "select RDB$RELATION_NAME from RDB$RELATIONS where "
                                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is not null "
                                     "order by RDB$RELATION_NAME"))
        r.push_back("GRANT SELECT ON " + Identificador(v) + " TO USER " + quien);
    for (const auto& g : Nombres(dm, "select RDB$GENERATOR_NAME from RDB$GENERATORS where "
                                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by RDB$GENERATOR_NAME"))
        r.push_back("GRANT USAGE ON GENERATOR " + Identificador(g) + " TO USER " + quien);
    return r;
}

void ConcederPermisosPrograma(TdmPrincipal& dm, const std::string& usuario) {
    // All names are read before the transaction opens. A GRANT that fails throws before Confirmar.
    const auto sentencias = PermisosPrograma(dm, usuario);
    TTransaccion t(dm);
    for (const auto& s : sentencias)
        EjecutarSQL(dm, s);
    t.Confirmar();
}

void RecordarCredencialesServidor(const std::string& almacen, const std::string& usuario,
                                  const std::string& clave) {
    const std::lock_guard<std::mutex> g(mutexCredenciales);
    // Settings read without the password (before the key is at hand) never hide one read with it.
    TCredenciales& c = credenciales[almacen];
    // For example, a call with user SYSDBA and an empty password, after one that gave SYSDBA a
    // password, keeps the stored password. A different user or a non-empty password replaces the
    // entry.
    if (!clave.empty() || c.clave.empty() || c.usuario != usuario) c = {usuario, clave};
}

struct TBloqueoEnAlmacen::Impl {
    std::string almacen;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;

    [[noreturn]] void Fallar(const std::string& que, const ISC_STATUS* estado) {
        const std::string causa = TextoEstadoMotor(estado);
        // Cerrar runs before the throw, so a failure leaves no attachment or transaction open.
        Cerrar();
        throw std::runtime_error("No se puede tomar el bloqueo de ejecuciones en la base de datos '" +
                                 almacen + "' (" + que + "): " + causa +
                                 ". No se ha empezado nada; compruebe el servidor, el usuario de la base de "
                                 "datos y sus permisos.");
    }
    void Cerrar() {
        ISC_STATUS_ARRAY estado;
        // An open transaction is always rolled back, never committed, so the marker update is not
        // kept. The status of both calls is ignored.
        if (tr) isc_rollback_transaction(estado, &tr);
        tr = 0;
        if (db) isc_detach_database(estado, &db);
        db = 0;
    }
    void Adjuntar() {
        if (db) return;
        TCredenciales c;
        {
            const std::lock_guard<std::mutex> g(mutexCredenciales);
            if (auto it = credenciales.find(almacen); it != credenciales.end()) c = it->second;
        }
        // Builds the parameter block as a version byte, then for each item a tag, a one-byte
        // length and the bytes. A value longer than 255 bytes is cut to fit that length.
        std::vector<char> dpb{isc_dpb_version1};
        auto anadir = [&dpb](char etiqueta, const std::string& v) {
            dpb.push_back(etiqueta);
            dpb.push_back(static_cast<char>(std::min<std::size_t>(v.size(), 255)));
            dpb.insert(dpb.end(), v.begin(),
                       v.begin() + static_cast<long>(std::min<std::size_t>(v.size(), 255)));
        };
        if (!c.usuario.empty()) anadir(isc_dpb_user_name, c.usuario);
        if (!c.clave.empty()) anadir(isc_dpb_password, c.clave);
        ISC_STATUS_ARRAY estado;
        if (isc_attach_database(estado, 0, almacen.c_str(), &db, static_cast<short>(dpb.size()),
                                dpb.data())) {
            db = 0;
            Fallar("no se puede conectar", estado);
        }
    }
    // Read committed, no wait: the row's latest committed version can be updated; a version still
    // held by another transaction is refused at once.
    bool Empezar(ISC_STATUS* estado) {
        static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_nowait};
        return isc_start_transaction(estado, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb) == 0;
    }
};

TBloqueoEnAlmacen::TBloqueoEnAlmacen(std::string almacen) : impl_(std::make_unique<Impl>()) {
    impl_->almacen = std::move(almacen);
}

TBloqueoEnAlmacen::~TBloqueoEnAlmacen() {
    impl_->Cerrar();
}

bool TBloqueoEnAlmacen::Tomado() const {
    return impl_->tr != 0;
}

bool TBloqueoEnAlmacen::Intentar() {
    Impl& i = *impl_;
    if (i.tr) return true;
    i.Adjuntar();
    ISC_STATUS_ARRAY estado;
    char maquina[256] = {};
    ::gethostname(maquina, sizeof maquina - 1);
    // The row's value records the holder's host name, process id and Unix time.
    const std::string quien = std::string(maquina) + " " + std::to_string(::getpid()) + " " +
                              std::to_string(static_cast<long long>(std::time(nullptr)));
    // Two rounds are made: the first may find the row missing and create it, and the second then
    // updates it.
    for (int intento = 0; intento < 2; ++intento) {
        if (!i.Empezar(estado)) i.Fallar("no se puede empezar la transacción", estado);
        const std::string sql = "update CONFIGURACION set VALOR = " + Entrecomillar(quien) +
                                " where CODIGO = " + Entrecomillar(kClaveBloqueo);
        if (isc_dsql_execute_immediate(estado, &i.db, &i.tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr)) {
            // Only a row held by another transaction means "not acquired"; any other error throws
            // through Fallar.
            if (!EsConflicto(estado)) i.Fallar("no se puede marcar la fila del bloqueo", estado);
            ISC_STATUS_ARRAY otro;
            // The transaction is rolled back and its handle cleared, so Tomado reports false.
            isc_rollback_transaction(otro, &i.tr);
            i.tr = 0;
            return false;
        }
        // Held when the row was there; else it is made (once, by whoever comes first) and tried again.
        const std::string existe =
            "select 1 from CONFIGURACION where CODIGO = " + Entrecomillar(kClaveBloqueo);
        isc_stmt_handle st = 0;
        ISC_STATUS_ARRAY e2;
        bool hay = false;
        // The update succeeds even when no row matches, so this select decides whether the row
        // exists. Any failure during it counts as no row.
        if (isc_dsql_allocate_statement(e2, &i.db, &st) == 0) {
            XSQLDA* sqlda = static_cast<XSQLDA*>(::operator new(XSQLDA_LENGTH(1)));
            sqlda->version = SQLDA_VERSION1;
            sqlda->sqln = 1;
            int valor = 0;
            short nulo = 0;
            if (isc_dsql_prepare(e2, &i.tr, &st, 0, existe.c_str(), SQL_DIALECT_V6, sqlda) == 0) {
                // Adding 1 to SQL_LONG marks the column nullable, so sqlind is used.
                sqlda->sqlvar[0].sqltype = SQL_LONG + 1;
                sqlda->sqlvar[0].sqldata = reinterpret_cast<char*>(&valor);
                sqlda->sqlvar[0].sqlind = &nulo;
                if (isc_dsql_execute(e2, &i.tr, &st, SQL_DIALECT_V6, nullptr) == 0)
                    hay = isc_dsql_fetch(e2, &st, SQL_DIALECT_V6, sqlda) == 0;
            }
            isc_dsql_free_statement(e2, &st, DSQL_drop);
            ::operator delete(sqlda);
        }
        // Returns with the update's transaction still open: that uncommitted update is what holds
        // the lock.
        if (hay) return true;
        const std::string crear =
            "insert into CONFIGURACION (CODIGO, VALOR) values (" + Entrecomillar(kClaveBloqueo) + ", '')";
        // The insert is committed at once so that other processes see the row. The commit ends
        // this round's transaction, and the next round updates the new row.
        if (isc_dsql_execute_immediate(estado, &i.db, &i.tr, 0, crear.c_str(), SQL_DIALECT_V6, nullptr) ||
            isc_commit_transaction(estado, &i.tr)) {
            // Another process made it meanwhile: it is there for the next attempt.
            const bool otroLaCreo =
                EsConflicto(estado) || estado[1] == isc_unique_key_violation || estado[1] == isc_no_dup;
            if (!otroLaCreo) i.Fallar("no se puede crear la fila del bloqueo", estado);
            ISC_STATUS_ARRAY otro;
            isc_rollback_transaction(otro, &i.tr);
        }
        i.tr = 0;
    }
    // Reached when the row still was not found after the second round; the lock is not taken.
    return false;
}

void TBloqueoEnAlmacen::Soltar() {
    impl_->Cerrar();
}

std::string SentenciaCrearUsuario(const std::string& usuario) {
    // The statement names Srp as the new user's authentication plugin.
    return "CREATE USER " + Identificador(usuario) + " PASSWORD '...' USING PLUGIN Srp";
}

} // namespace vts
