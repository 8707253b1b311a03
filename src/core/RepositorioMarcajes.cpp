#include "RepositorioMarcajes.h"

#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "Esquema.h"
#include "EstadoMotor.h"
#include "General.h"

#include <ibase.h>
#include <soci/firebird/soci-firebird.h>
#include <soci/soci.h>

#include <cstring>
#include <ctime>
#include <string_view>

namespace vts {

// --- Storing downloaded punches ---

namespace {

// The session's transaction handle, which the database layer keeps to itself (the accessor it has is
// not exported from its library): a pointer to that member, named through an explicit
// instantiation, where the language does not check access. A layer that renames the member fails
// to compile here.
isc_tr_handle soci::firebird_session_backend::*MiembroTransaccion();
template <isc_tr_handle soci::firebird_session_backend::*M> struct TAccesoTransaccion {
    friend isc_tr_handle soci::firebird_session_backend::*MiembroTransaccion() { return M; }
};
template struct TAccesoTransaccion<&soci::firebird_session_backend::trhp_>;

// The generator value is taken by the insert itself: one call into the engine less per record,
// and a row that fails to store still leaves a gap, as a value read first would.
std::string SQLAnadir() {
    return std::string("insert into ") + tabla::kMarcajes + " (" + col::kId + ", " + col::kIdTerminal + ", " +
           col::kPersonId + ", " + col::kTipoIncidencia + ", " + col::kFechaHora + ") values (" +
           ExpresionSiguienteId(generador::kMarcajes) + ", ?, ?, ?, ?)";
}

std::string SQLContar() {
    return std::string("select count(*) from ") + tabla::kMarcajes + " where " + col::kIdTerminal +
           " = ? and " + col::kPersonId + " = ? and " + col::kFechaHora + " = ?";
}

// The insert that takes its own key look-up: the select gives a row only while the punch is missing,
// so the insert adds one row (a new punch) or none (stored already), and the generator is called
// only for a row it adds. It answers the added row's ID, or null when it added none.
std::string SQLAnadirSiFalta(int32_t idTerminal) {
    const std::string terminal = std::to_string(idTerminal);
    return std::string("insert into ") + tabla::kMarcajes + " (" + col::kId + ", " + col::kIdTerminal + ", " +
           col::kPersonId + ", " + col::kTipoIncidencia + ", " + col::kFechaHora + ") select " +
           ExpresionSiguienteId(generador::kMarcajes) + ", " + terminal + ", ?, ?, ? from rdb$database " +
           "where not exists (select 1 from " + tabla::kMarcajes + " where " + col::kIdTerminal + " = " +
           terminal + " and " + col::kPersonId + " = ? and " + col::kFechaHora + " = ?) returning " +
           col::kId;
}

// One statement for n punches, run inside the engine: for each, in order, a merge that inserts
// the punch only when its key is missing and answers 1 when it did, appended to the answer ('1'
// added, '0' stored already). Each merge is a statement of its own, so a punch repeated in the
// block finds the copy merged before it. A copy another transaction stored after this one's
// look-up is refused by the unique key: its handler undoes nothing but that merge and answers '0'.
// Any other refusal is not handled: the whole block fails and, as every statement, leaves nothing
// behind. The merge runs as a statement text of the block, so that the block's own parameters need
// no names in it.
std::string SQLBloque(int32_t idTerminal, std::size_t n) {
    const std::string terminal = std::to_string(idTerminal);
    const std::string m = tabla::kMarcajes;
    const std::string merge = "merge into " + m + " m using rdb$database on m." + col::kIdTerminal + " = " +
                              terminal + " and m." + col::kPersonId + " = ? and m." + col::kFechaHora +
                              " = ? when not matched then insert (" + col::kId + ", " + col::kIdTerminal +
                              ", " + col::kPersonId + ", " + col::kTipoIncidencia + ", " + col::kFechaHora +
                              ") values (" + ExpresionSiguienteId(generador::kMarcajes) + ", " + terminal +
                              ", ?, ?, ?) returning 1";
    std::string sql = "execute block (";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        sql += std::string(i ? ", " : "") + "p" + k + " varchar(100) = ?, t" + k + " varchar(100) = ?, f" +
               k + " timestamp = ?";
    }
    sql += ") returns (r varchar(" + std::to_string(n) + ")) as declare a integer; begin r = '';";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        sql += " begin a = 0; execute statement ('" + merge + "') (p" + k + ", f" + k + ", p" + k + ", t" +
               k + ", f" + k +
               ") into a; r = r || coalesce(a, 0); when gdscode unique_key_violation, gdscode no_dup do "
               "r = r || '0'; end";
    }
    return sql + " suspend; end";
}

} // namespace

// A block statement prepared for one number of punches, with the values it is bound to.
struct TAltaMarcajes::TBloque {
    std::vector<std::string> personas, tipos;
    std::vector<std::tm> fechas;
    std::string respuesta;
    soci::indicator indRespuesta = soci::i_ok;
    soci::statement st;

    TBloque(soci::session& sesion, const std::string& sql, std::size_t n)
        : personas(n), tipos(n), fechas(n), st(sesion) {
        for (std::size_t i = 0; i < n; ++i) {
            st.exchange(soci::use(personas[i]));
            st.exchange(soci::use(tipos[i]));
            st.exchange(soci::use(fechas[i]));
        }
        st.exchange(soci::into(respuesta, indRespuesta));
        st.alloc();
        st.prepare(sql);
        st.define_and_bind();
    }
};

// That statement on the engine's own client API, prepared once and bound once: its five parameters
// (person, type and time for the insert, person and time again for the look-up) point at one set of
// buffers, so a record costs its values' copy and one execution, whose answer says whether it added
// the row.
// Through the database layer every execution also asked the engine to close a cursor this insert
// never opens, and the engine answers that with an error it raises and catches inside itself: a
// third of a record's time when the record is stored already.
struct TAltaMarcajes::TAltaUnica {
    static constexpr short kParametros = 5;
    static constexpr std::size_t kMaxTexto = 32765; // the longest VARCHAR value the client API takes

    // A text parameter's value as the engine reads it: its length, then its bytes.
    struct TTexto {
        std::vector<char> datos = std::vector<char>(sizeof(short) + 64);
        void Poner(const std::string& v, XSQLVAR& a, XSQLVAR& b) {
            if (v.size() > kMaxTexto)
                throw TErrorBD("A punch value of " + std::to_string(v.size()) + " bytes");
            if (datos.size() < sizeof(short) + v.size()) datos.resize(sizeof(short) + v.size());
            const short largo = static_cast<short>(v.size());
            std::memcpy(datos.data(), &largo, sizeof largo);
            std::memcpy(datos.data() + sizeof largo, v.data(), v.size());
            for (XSQLVAR* x : {&a, &b}) {
                x->sqldata = datos.data();
                x->sqllen = static_cast<short>(datos.size() - sizeof(short));
            }
        }
    };

    soci::details::session_backend& sesion;
    isc_db_handle* bd;
    isc_tr_handle* transaccion;
    ISC_STATUS_ARRAY estado{};
    isc_stmt_handle st = 0;
    std::vector<char> bloqueEntrada = std::vector<char>(XSQLDA_LENGTH(kParametros));
    XSQLDA* entrada = reinterpret_cast<XSQLDA*>(bloqueEntrada.data());
    std::vector<char> bloqueSalida = std::vector<char>(XSQLDA_LENGTH(1));
    XSQLDA* salida = reinterpret_cast<XSQLDA*>(bloqueSalida.data());
    TTexto persona, tipo;
    ISC_TIMESTAMP fecha{};
    ISC_LONG idAnadido = 0;
    short nuloId = -1;

    // `s` is the session's Firebird attachment.
    TAltaUnica(soci::details::session_backend& s, const std::string& sql)
        : sesion(s), bd(&static_cast<soci::firebird_session_backend&>(s).dbhp_),
          transaccion(&(static_cast<soci::firebird_session_backend&>(s).*MiembroTransaccion())) {
        Comprobar(isc_dsql_allocate_statement(estado, bd, &st));
        try {
            Comprobar(isc_dsql_prepare(estado, Transaccion(), &st, 0, sql.c_str(), SQL_DIALECT_V6, nullptr));
            entrada->version = SQLDA_VERSION1;
            entrada->sqln = kParametros;
            Comprobar(isc_dsql_describe_bind(estado, &st, SQL_DIALECT_V6, entrada));
            if (entrada->sqld != kParametros) throw TErrorBD("Unexpected parameters in: " + sql);
            XSQLVAR* v = entrada->sqlvar;
            // Texts as VARCHAR in the attachment's character set (the engine converts and checks them
            // against the columns), times as TIMESTAMP; never null.
            for (const short i : {0, 1, 3})
                v[i].sqltype = SQL_VARYING;
            for (const short i : {2, 4}) {
                v[i].sqltype = SQL_TIMESTAMP;
                v[i].sqlsubtype = 0;
                v[i].sqllen = sizeof(ISC_TIMESTAMP);
                v[i].sqldata = reinterpret_cast<ISC_SCHAR*>(&fecha);
            }
            for (short i = 0; i < kParametros; ++i) {
                v[i].sqlind = nullptr;
                v[i].sqlscale = 0;
            }
            salida->version = SQLDA_VERSION1;
            salida->sqln = 1;
            Comprobar(isc_dsql_describe(estado, &st, SQL_DIALECT_V6, salida));
            if (salida->sqld != 1) throw TErrorBD("Unexpected answer of: " + sql);
            XSQLVAR& id = salida->sqlvar[0];
            id.sqltype = SQL_LONG + 1;
            id.sqlscale = 0;
            id.sqllen = sizeof(ISC_LONG);
            id.sqldata = reinterpret_cast<ISC_SCHAR*>(&idAnadido);
            id.sqlind = &nuloId;
        } catch (...) {
            Liberar();
            throw;
        }
    }
    ~TAltaUnica() { Liberar(); }
    TAltaUnica(const TAltaUnica&) = delete;
    TAltaUnica& operator=(const TAltaUnica&) = delete;

    // Runs the statement for one punch in the session's transaction (one is started when none is
    // open, as the database layer does) and answers whether it added the row: its answer is the added
    // row's ID, null when it added none, so no second call asks the engine for the count.
    bool Ejecutar(const std::string& p, const std::string& t, const TFechaHora& f) {
        XSQLVAR* v = entrada->sqlvar;
        persona.Poner(p, v[0], v[3]);
        tipo.Poner(t, v[1], v[1]);
        // As the database layer stores a time: its broken-down fields, to the second.
        std::tm tm = f.ATm();
        isc_encode_timestamp(&tm, &fecha);
        idAnadido = 0;
        nuloId = -1;
        Comprobar(isc_dsql_execute2(estado, Transaccion(), &st, SQL_DIALECT_V6, entrada, salida));
        return nuloId != -1;
    }

  private:
    // The session's transaction, started by the database layer when none is open, as its own
    // statements do. (Only then: a layer whose begin() commits an open transaction first must not
    // break the download's single commit.)
    isc_tr_handle* Transaccion() {
        if (*transaccion == 0) sesion.begin();
        return transaccion;
    }
    void Comprobar(ISC_STATUS resultado) {
        if (resultado) throw TErrorBD(TextoEstadoMotor(estado));
    }
    void Liberar() {
        ISC_STATUS_ARRAY e{};
        if (st) isc_dsql_free_statement(e, &st, DSQL_drop);
        st = 0;
    }
};

TAltaMarcajes::TAltaMarcajes(TdmPrincipal& dm, int32_t idTerminal)
    : dm_(dm), idTerminal_(idTerminal),
      // Null for the embedded engine, the protocol's name for an attachment through a server.
      enServidor_(
          !ConsultarValor(dm, "select rdb$get_context('SYSTEM', 'NETWORK_PROTOCOL') from rdb$database")
               .empty()),
      contar_(dm, SQLContar(), {ETipoCampo::Entero, ETipoCampo::Texto, ETipoCampo::FechaHora}),
      anadir_(dm, SQLAnadir(),
              {ETipoCampo::Entero, ETipoCampo::Texto, ETipoCampo::Texto, ETipoCampo::FechaHora}) {}

TAltaMarcajes::~TAltaMarcajes() = default;

bool TAltaMarcajes::AnadirSiFalta(const std::string& personId, const std::string& tipoIncidencia,
                                  const TFechaHora& fechaHora) {
    bool anadido = false;
    try {
        if (!altaUnica_) {
            soci::session& sesion = dm_.Sesion();
            if (sesion.get_backend_name() != "firebird")
                throw TErrorBD("The store is not a Firebird attachment");
            altaUnica_ = std::make_unique<TAltaUnica>(*sesion.get_backend(), SQLAnadirSiFalta(idTerminal_));
        }
        anadido = altaUnica_->Ejecutar(personId, tipoIncidencia, fechaHora);
    } catch (const TErrorBD& e) {
        altaUnica_.reset();
        // Another writer stored the same punch since this transaction's look-up.
        if (EsCopiaRechazada(e.what())) return false;
        throw;
    }
    dm_.ConfirmarEscritura();
    return anadido;
}

std::vector<bool> TAltaMarcajes::AnadirBloque(std::span<const TValoresMarcaje> marcajes) {
    const std::size_t n = marcajes.size();
    if (n == 0) return {};
    if (n > kMarcajesPorBloque) throw TErrorBD("Too many punches for one statement");
    std::vector<bool> anadidos(n, false);
    try {
        auto& bloque = bloques_[n];
        if (!bloque) bloque = std::make_unique<TBloque>(dm_.Sesion(), SQLBloque(idTerminal_, n), n);
        for (std::size_t i = 0; i < n; ++i) {
            bloque->personas[i] = marcajes[i].personId;
            bloque->tipos[i] = marcajes[i].tipoIncidencia;
            bloque->fechas[i] = marcajes[i].fechaHora.ATm();
        }
        bloque->respuesta.clear();
        if (!bloque->st.execute(true) || bloque->indRespuesta != soci::i_ok || bloque->respuesta.size() != n)
            throw TErrorBD("The punch block gave no answer for every punch");
        // Its one row is read: end the cursor before anything commits.
        while (bloque->st.fetch()) {
        }
        for (std::size_t i = 0; i < n; ++i)
            anadidos[i] = bloque->respuesta[i] == '1';
    } catch (const soci::soci_error& e) {
        bloques_.erase(n); // prepared afresh at its next use
        throw TErrorBD(e.what());
    } catch (const TErrorBD&) {
        bloques_.erase(n);
        throw;
    }
    dm_.ConfirmarEscritura();
    return anadidos;
}

bool TAltaMarcajes::Existe(const std::string& personId, const TFechaHora& fechaHora) {
    return contar_.Escalar({TValor(idTerminal_), TValor(personId), TValor(fechaHora)}) != 0;
}

void TAltaMarcajes::Anadir(const std::string& personId, const std::string& tipoIncidencia,
                           const TFechaHora& fechaHora) {
    anadir_.Ejecutar({TValor(idTerminal_), TValor(personId), TValor(tipoIncidencia), TValor(fechaHora)});
}

bool TAltaMarcajes::EsCopiaRechazada(const std::string& textoError) {
    return std::string_view(textoError).find(kRestriccionMarcajeUnico) != std::string_view::npos;
}

// --- The search ---

std::string ConstruirFiltro(const TFiltroMarcajes& f) {
    const std::string terminal = std::string(col::kIdTerminal) + " = " + std::to_string(f.idTerminal);
    const std::string mensaje = col::kMensajeErrorEnvio, enviado = col::kFechaHoraEnviado;
    // "Error" (sent, message <> 'OK') as the two ranges around 'OK' of the index on (ID_TERMINAL,
    // MENSAJE_ERROR_ENVIO), each with the terminal, and no terminal condition outside them: with one,
    // the engine reads the terminal's whole sent history whenever the index statistics are those of
    // the empty table the schema made. A null message is in neither range, as it fails "<> 'OK'".
    std::string w = f.estado == EEstadoEnvio::Error
                        ? " where (" + terminal + " and " + mensaje + " < 'OK' or " + terminal + " and " +
                              mensaje + " > 'OK')"
                        : " where " + terminal;
    if (!f.codUsuario.empty())
        w += std::string(" and ") + col::kPersonId + " = " + Entrecomillar(f.codUsuario);
    if (f.desde)
        w += std::string(" and ") + col::kFechaHora +
             " >= " + Entrecomillar(FechaHoraSQL(f.desde->SoloFecha()));
    if (f.hasta)
        w += std::string(" and ") + col::kFechaHora + " < " +
             Entrecomillar(FechaHoraSQL(TFechaHora(f.hasta->SoloFecha().Dias() + 1)));
    if (!f.tipoIncidencia.empty())
        w += std::string(" and ") + col::kTipoIncidencia + " = " + Entrecomillar(f.tipoIncidencia);
    switch (f.estado) {
    case EEstadoEnvio::Pendiente:
        w += " and " + enviado + " is null";
        break;
    case EEstadoEnvio::EnviadoOK:
        w += " and (" + enviado + " is not null and " + mensaje + " = 'OK')";
        break;
    case EEstadoEnvio::Error:
        w += " and " + enviado + " is not null";
        break;
    case EEstadoEnvio::Todos:
        break;
    }
    if (!f.descripcion.empty()) w += " and " + mensaje + " like " + Entrecomillar("%" + f.descripcion + "%");
    return w;
}

std::string SQLBusqueda(const TFiltroMarcajes& filtro) {
    // The planner's choice for "Error": the refused punches are a few among a long sent history,
    // which the engine should read through their two index ranges and sort. Ordering by the plain
    // column would let it walk the whole history in the index's order instead; "+ 0" makes the
    // first sort key an expression no index gives, and, the terminal being one value, the order
    // is the same.
    const std::string terminal =
        std::string(col::kIdTerminal) + (filtro.estado == EEstadoEnvio::Error ? " + 0" : "");
    // The punch's own columns, not the copy number of the store's unique key.
    return std::string("select ") + col::kId + ", " + col::kIdTerminal + ", " + col::kPersonId + ", " +
           col::kFechaHora + ", " + col::kFechaHoraEnviado + ", " + col::kMensajeErrorEnvio + ", " +
           col::kTipoIncidencia + " from " + tabla::kMarcajes + "\n" + ConstruirFiltro(filtro) +
           "\norder by " + terminal + ", " + col::kPersonId + ", " + col::kFechaHora + "\n";
}

std::string SQLCuentaBusqueda(const TFiltroMarcajes& filtro) {
    return std::string("select count(*) from ") + tabla::kMarcajes + "\n" + ConstruirFiltro(filtro) + "\n";
}

int32_t ContarMarcajes(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    return dm.ContarRegistros(SQLCuentaBusqueda(filtro));
}

std::unique_ptr<TConsulta> AbrirMarcajes(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    auto q = std::make_unique<TConsulta>(dm);
    q->SQL(SQLBusqueda(filtro));
    q->Abrir();
    return q;
}

void MarcarPendientes(TdmPrincipal& dm, const TFiltroMarcajes& filtro) {
    EjecutarSQL(dm, std::string("update ") + tabla::kMarcajes + " set " + col::kFechaHoraEnviado +
                        " = null " + ConstruirFiltro(filtro));
}

// --- Reading by key ---

void LeerMarcajesEntre(TdmPrincipal& dm, int64_t desde, int64_t hasta) {
    static_cast<void>(dm.ContarRegistros(std::string("select count(*) from ") + tabla::kMarcajes + " where " +
                                         col::kId + " between " + std::to_string(desde) + " and " +
                                         std::to_string(hasta)));
}

} // namespace vts
