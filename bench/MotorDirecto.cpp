/*
 * Attaches to a Firebird database with one transaction and one prepared update that sets the sent
 * time and error message of a MARCAJES row by ID. The constructor builds the connection's
 * parameter block, attaches, starts the transaction and prepares the statement. It then lays out
 * the XSQLDA and the values its pointers reach in one buffer. Marcar fills those values and
 * executes the update, and Confirmar commits while keeping the transaction open for later Marcar
 * calls. Liberar drops the statement, rolls back work not yet confirmed and detaches; it runs on
 * destruction and when the constructor fails.
 */
#include "MotorDirecto.h"

#include "AlmacenBench.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vts::bench {
namespace {

constexpr const char* kActualizar =
    "update MARCAJES set FECHA_HORA_ENVIADO = ?, MENSAJE_ERROR_ENVIO = ? where ID = ?";
constexpr short kParametros = 3;
constexpr short kAnchoMensaje = 400; // VARCHAR(100) in UTF8, in bytes

// The values behind the XSQLDA's pointers.
struct TValores {
    ISC_TIMESTAMP enviado;
    // SQL_VARYING data is a 2-byte length followed by the bytes, so largo sits right before
    // mensaje and parameter 1 points at largo.
    short largo;
    char mensaje[kAnchoMensaje];
    ISC_LONG id;
    // One null indicator per parameter. The buffer is zero-filled, so each one stays 0, meaning
    // not null.
    short nulo[kParametros];
};

} // namespace

TMotorDirecto::TMotorDirecto(const std::string& ruta) {
    // Each entry is a tag, a one-byte length, then the bytes.
    std::vector<char> dpb{isc_dpb_version1};
    auto anadir = [&dpb](char etiqueta, const std::string& v) {
        dpb.push_back(etiqueta);
        dpb.push_back(static_cast<char>(v.size()));
        dpb.insert(dpb.end(), v.begin(), v.end());
    };
    const TParametrosConexion conexion = Conexion(ruta);
    anadir(isc_dpb_user_name, conexion.usuario);
    if (!conexion.clave.empty()) anadir(isc_dpb_password, conexion.clave);
    anadir(isc_dpb_lc_ctype, "UTF8");
    Comprobar(isc_attach_database(estado_, 0, ruta.c_str(), &bd_, static_cast<short>(dpb.size()), dpb.data()),
              "attach");
    try {
        Comprobar(isc_start_transaction(estado_, &tr_, 1, &bd_, 0, nullptr), "start transaction");
        Comprobar(isc_dsql_allocate_statement(estado_, &bd_, &st_), "allocate");
        Comprobar(isc_dsql_prepare(estado_, &tr_, &st_, 0, kActualizar, SQL_DIALECT_V6, nullptr), "prepare");

        // Room for the descriptor with three variables, the values, and alignment slack, so
        // std::align always finds an aligned place after the descriptor.
        parametros_.assign(XSQLDA_LENGTH(kParametros) + sizeof(TValores) + alignof(TValores), 0);
        entrada_ = reinterpret_cast<XSQLDA*>(parametros_.data());
        entrada_->version = SQLDA_VERSION1;
        entrada_->sqln = kParametros;
        entrada_->sqld = kParametros;
        void* p = parametros_.data() + XSQLDA_LENGTH(kParametros);
        std::size_t libre = sizeof(TValores) + alignof(TValores);
        auto* v = static_cast<TValores*>(std::align(alignof(TValores), sizeof(TValores), p, libre));
        XSQLVAR* var = entrada_->sqlvar;
        // The +1 marks each parameter as nullable, so its sqlind is read.
        var[0].sqltype = SQL_TIMESTAMP + 1;
        var[0].sqllen = sizeof(ISC_TIMESTAMP);
        var[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&v->enviado);
        var[1].sqltype = SQL_VARYING + 1;
        var[1].sqllen = kAnchoMensaje;
        var[1].sqldata = reinterpret_cast<ISC_SCHAR*>(&v->largo);
        var[2].sqltype = SQL_LONG + 1;
        var[2].sqllen = sizeof(ISC_LONG);
        var[2].sqldata = reinterpret_cast<ISC_SCHAR*>(&v->id);
        for (short i = 0; i < kParametros; ++i)
            var[i].sqlind = &v->nulo[i];
    } catch (...) {
        Liberar();
        throw;
    }
}

TMotorDirecto::~TMotorDirecto() {
    Liberar();
}

void TMotorDirecto::Liberar() {
    ISC_STATUS_ARRAY e;
    if (st_) isc_dsql_free_statement(e, &st_, DSQL_drop);
    if (tr_) isc_rollback_transaction(e, &tr_);
    if (bd_) isc_detach_database(e, &bd_);
    // Zeroed handles make a second Liberar do nothing.
    st_ = 0;
    tr_ = 0;
    bd_ = 0;
}

void TMotorDirecto::Marcar(int32_t id, const std::tm& enviado, const std::string& mensaje) {
    // The values sit right behind the XSQLDA's own pointers.
    XSQLVAR* var = entrada_->sqlvar;
    std::tm t = enviado;
    isc_encode_timestamp(&t, reinterpret_cast<ISC_TIMESTAMP*>(var[0].sqldata));
    auto* largo = reinterpret_cast<short*>(var[1].sqldata);
    *largo = static_cast<short>(std::min<std::size_t>(mensaje.size(), kAnchoMensaje));
    std::memcpy(var[1].sqldata + sizeof(short), mensaje.data(), static_cast<std::size_t>(*largo));
    *reinterpret_cast<ISC_LONG*>(var[2].sqldata) = id;
    Comprobar(isc_dsql_execute(estado_, &tr_, &st_, SQL_DIALECT_V6, entrada_), "execute");
}

void TMotorDirecto::Confirmar() {
    // Commits everything marked so far while tr_ and the prepared statement stay usable.
    Comprobar(isc_commit_retaining(estado_, &tr_), "commit");
}

void TMotorDirecto::Comprobar(ISC_STATUS resultado, const char* paso) {
    if (!resultado) return;
    std::string texto = paso;
    char linea[512];
    const ISC_STATUS* v = estado_;
    // Each message in the status vector is appended after the step's name, separated by ": ".
    while (fb_interpret(linea, sizeof linea, &v))
        texto += std::string(": ") + linea;
    throw std::runtime_error(texto);
}

} // namespace vts::bench
