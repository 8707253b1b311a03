/*
 * Implements the data module around one SOCI Firebird session that TdmPrincipal owns and every
 * query, cursor and prepared statement uses. Conectar must succeed before Sesion or any statement
 * runs; Desconectar closes the shared objects and drops prepared statements before the session
 * goes. TTransaccion objects share the depth counter profundidad_: the first one uses the
 * connection's own transaction, and each nested one is a savepoint named VTS_T plus its level.
 * They must end in the reverse order they were opened. ConfirmarEscritura commits only while that
 * counter is zero.
 */
#include "DModPrincipal.h"

#include "Diagnostico.h"
#include "ErrorBD.h"

#include <soci/firebird/soci-firebird.h>
#include <soci/soci.h>

namespace vts {

TdmPrincipal::TdmPrincipal() = default;

TdmPrincipal::~TdmPrincipal() {
    Desconectar();
}

void TdmPrincipal::Conectar(const TParametrosConexion& p) {
    // Reconnecting first ends the old connection, so its prepared statements and open cursors are
    // gone.
    Desconectar();
    // SOCI's connection string separates values by blanks and has no quoting.
    for (const std::string* v : {&p.rutaBaseDatos, &p.usuario, &p.clave})
        if (v->find_first_of(" \t\n") != std::string::npos)
            throw TErrorBD("The database path, user and password cannot contain blanks");
    std::string cadena =
        "service=" + p.rutaBaseDatos + " user=" + p.usuario + " password=" + p.clave + " charset=UTF8";
    try {
        sesion_ = std::make_unique<soci::session>(soci::firebird, cadena);
    } catch (const std::exception& e) {
        // A failed attempt leaves the module disconnected, not holding the previous session.
        sesion_.reset();
        throw TErrorBD(e.what());
    }
}

void TdmPrincipal::Desconectar() {
    // Closed before the session goes, so none of these objects outlives the connection it reads
    // through.
    qOperacionesTerminal.Cerrar();
    qMarcajes.Cerrar();
    tbTerminales.Cerrar();
    tbTiposTerminales.Cerrar();
    preparadas_.clear();
    if (!sesion_) return;
    if (profundidad_ > 0)
        diag::Error("base de datos", "disconnecting with a transaction still open; it is rolled back");
    // Every write was committed when it was made (or by its transaction), so what the connection
    // still holds open is reads: roll them back. The engine session commits and detaches in its
    // destructor and cannot report a failure there without ending the process, so a connection
    // whose transaction cannot be ended (a full disk, a lost link) is abandoned instead.
    bool libre = true;
    try {
        sesion_->rollback();
    } catch (const std::exception& e) {
        libre = false;
        diag::Error("base de datos", std::string("closing the connection: ") + e.what());
    }
    if (libre) {
        sesion_.reset();
    } else {
        (void)sesion_.release();
    }
    // The depth is reset even when a transaction was still open, so the next connection starts
    // with none.
    profundidad_ = 0;
}

bool TdmPrincipal::Conectado() const {
    return sesion_ != nullptr;
}

bool TdmPrincipal::EsBloqueoDeOtroProceso(const std::string& texto) {
    return texto.find("already opened with engine instance") != std::string::npos;
}

void TdmPrincipal::AbrirTablas() {
    tbTerminales.Abrir();
    tbTiposTerminales.Abrir();
}

soci::session& TdmPrincipal::Sesion() {
    if (!sesion_) throw TErrorBD("Database is not connected");
    return *sesion_;
}

void TdmPrincipal::ConfirmarEscritura(EConfirmacion modo) {
    // Inside a TTransaccion nothing commits here; the write waits for the outermost Confirmar.
    if (profundidad_ == 0) Confirmar(modo);
}

void TdmPrincipal::EscribirConReintento(const std::function<void()>& escribir) {
    try {
        escribir();
        return;
    } catch (const TErrorBD& e) {
        // Outside a unit of work this commit gives the retry a fresh snapshot. Inside one,
        // ConfirmarEscritura does nothing, so the retry runs in the same snapshot.
        if (!EsConflictoActualizacion(e.what())) throw;
        // The refused statement left nothing behind.
        ConfirmarEscritura();
    }
    // A second conflict or any other error propagates to the caller.
    escribir();
}

void TdmPrincipal::Ejecutar(const std::string& sql) {
    try {
        Sesion() << sql;
    } catch (const soci::soci_error& e) {
        throw TErrorBD(e.what());
    }
}

void TdmPrincipal::Confirmar(EConfirmacion modo) {
    if (!sesion_) throw TErrorBD("Database is not connected");
    try {
        if (modo == EConfirmacion::ConservandoConsultas) {
            // The DSQL form of a retaining commit: the transaction's handle and its open cursors
            // stay valid.
            *sesion_ << "commit retain";
        } else {
            sesion_->commit();
        }
    } catch (const soci::soci_error& e) {
        throw TErrorBD(e.what());
    }
}

void TdmPrincipal::Deshacer(EConfirmacion modo) {
    // Unlike Confirmar this is silent when disconnected, so a transaction ending after Desconectar
    // does not throw.
    if (!sesion_) return;
    try {
        if (modo == EConfirmacion::ConservandoConsultas) {
            *sesion_ << "rollback retain";
        } else {
            sesion_->rollback();
        }
    } catch (const soci::soci_error& e) {
        throw TErrorBD(e.what());
    }
}

int32_t TdmPrincipal::ContarRegistros(const std::string& sentencia) {
    TConsulta q(*this);
    return ValorEnteroConsulta(q, sentencia);
}

int32_t TdmPrincipal::ValorEnteroConsulta(TConsulta& consulta, const std::string& sentencia) {
    consulta.SQL(sentencia);
    consulta.Abrir();
    // No row or no column gives 0. The 64-bit value is then cut to 32 bits.
    const int64_t v = consulta.Eof() || consulta.Fila().empty() ? 0 : consulta.Fila()[0].Entero();
    consulta.Cerrar();
    return static_cast<int32_t>(v);
}

TSentencia& TdmPrincipal::Preparada(const std::string& sql, std::vector<ETipoCampo> tipos) {
    // Keyed by the SQL text alone: a later call with other `tipos` gets the statement prepared
    // with the first ones.
    auto& s = preparadas_[sql];
    if (!s) s = std::make_unique<TSentencia>(*this, sql, std::move(tipos));
    return *s;
}

// gen_id advances the generator by `incremento` and returns the new value; an increment of 0 only
// reads it.
int32_t TdmPrincipal::SiguienteId(const std::string& generador, int32_t incremento) {
    return ContarRegistros("select gen_id(" + generador + ", " + std::to_string(incremento) +
                           ") from rdb$database");
}

// --- TTransaccion ---

TTransaccion::TTransaccion(TdmPrincipal& dm, EConfirmacion modo)
    : dm_(dm), nivel_(dm.profundidad_ + 1), modo_(modo) {
    // Level 1 is the connection's own transaction; level 2 sets savepoint VTS_T2, level 3 VTS_T3.
    if (nivel_ > 1) dm_.Ejecutar("savepoint VTS_T" + std::to_string(nivel_));
    dm_.profundidad_ = nivel_;
}

TTransaccion::~TTransaccion() {
    if (dm_.profundidad_ != nivel_) {
        diag::Error("base de datos", "transactions ended out of order");
    }
    dm_.profundidad_ = nivel_ - 1;
    if (confirmada_) return;
    try {
        if (nivel_ > 1) {
            // Undoes only this level's writes; the outer transaction stays open.
            dm_.Ejecutar("rollback to savepoint VTS_T" + std::to_string(nivel_));
        } else {
            dm_.Deshacer(modo_);
        }
        diag::Aviso("base de datos",
                    "a unit of work ended without being confirmed; its writes were rolled back");
    } catch (const std::exception& e) {
        diag::Error("base de datos", std::string("rolling back a unit of work: ") + e.what());
    }
}

void TTransaccion::Confirmar() {
    if (confirmada_) return;
    if (nivel_ > 1) {
        // Frees only this savepoint; its writes now belong to the outer transaction.
        dm_.Ejecutar("release savepoint VTS_T" + std::to_string(nivel_) + " only");
    } else {
        dm_.Confirmar(modo_);
    }
    confirmada_ = true;
}

void TTransaccion::ConfirmarParcial() {
    if (nivel_ > 1) throw TErrorBD("Only the outermost transaction can commit part of its work");
    // confirmada_ stays false, so writes after the last partial commit are still rolled back if
    // Confirmar is never called.
    dm_.Confirmar(modo_);
}

} // namespace vts
