#include "DModPrincipal.h"

#include "ErrorBD.h"

#include <soci/firebird/soci-firebird.h>
#include <soci/soci.h>

namespace vts {

TdmPrincipal::TdmPrincipal() = default;

TdmPrincipal::~TdmPrincipal() { Desconectar(); }

void TdmPrincipal::Conectar(const TParametrosConexion& p) {
    Desconectar();
    // SOCI's connection string separates values by blanks and has no quoting.
    for (const std::string* v : {&p.rutaBaseDatos, &p.usuario, &p.clave})
        if (v->find_first_of(" \t\n") != std::string::npos)
            throw ErrorBD("The database path, user and password cannot contain blanks");
    std::string cadena = "service=" + p.rutaBaseDatos + " user=" + p.usuario + " password=" + p.clave + " charset=UTF8";
    try {
        sesion_ = std::make_unique<soci::session>(soci::firebird, cadena);
    } catch (const std::exception& e) {
        sesion_.reset();
        throw ErrorBD(e.what());
    }
}

void TdmPrincipal::Desconectar() {
    QOperacion.Cerrar();
    qOperacionesTerminal.Cerrar();
    qMarcajes.Cerrar();
    tbTerminales.Cerrar();
    tbTiposTerminales.Cerrar();
    tbMarcajes.Cerrar();
    if (sesion_) {
        try {
            sesion_->commit();
        } catch (...) {
        }
        sesion_.reset();
    }
    cursoresAbiertos_ = 0;
    pendiente_ = false;
}

bool TdmPrincipal::Conectado() const { return sesion_ != nullptr; }

bool TdmPrincipal::EsBloqueoDeOtroProceso(const std::string& texto) {
    return texto.find("already opened with engine instance") != std::string::npos;
}

void TdmPrincipal::AbrirTablas() {
    tbTerminales.Abrir();
    tbTiposTerminales.Abrir();
    tbMarcajes.Abrir();
}

void TdmPrincipal::EnUnaTransaccion(const std::function<void()>& trabajo) {
    auto ejecutar = [this](const char* sql) {
        try {
            Sesion() << sql;
        } catch (const soci::soci_error& e) {
            throw ErrorBD(e.what());
        }
    };
    {
        TGrupoEscritura grupo(*this);
        ejecutar("savepoint VTS_UNIDAD");
        try {
            trabajo();
        } catch (...) {
            try {
                ejecutar("rollback to savepoint VTS_UNIDAD");
            } catch (...) {
            }
            throw;
        }
        ejecutar("release savepoint VTS_UNIDAD only");
        pendiente_ = true;
    }
}

soci::session& TdmPrincipal::Sesion() {
    if (!sesion_) throw ErrorBD("Database is not connected");
    return *sesion_;
}

void TdmPrincipal::ConfirmarEscritura() {
    pendiente_ = true;
    if (grupos_ == 0) Confirmar();
}

void TdmPrincipal::TGrupoEscritura::Terminar() {
    if (!activo_) return;
    activo_ = false;
    if (--dm_.grupos_ == 0 && dm_.pendiente_) dm_.Confirmar();
}

TdmPrincipal::TGrupoEscritura::~TGrupoEscritura() {
    if (!activo_) return;
    if (--dm_.grupos_ == 0 && dm_.pendiente_) {
        try {
            dm_.Confirmar();
        } catch (...) {
            // A failed commit surfaces at the next statement; a destructor must not throw.
        }
    }
}

void TdmPrincipal::Confirmar() {
    if (!sesion_) return;
    pendiente_ = false;
    try {
        if (cursoresAbiertos_ > 0) {
            // The DSQL form of a retaining commit: the transaction's handle and its open cursors
            // stay valid.
            *sesion_ << "commit retain";
        } else {
            sesion_->commit();
        }
    } catch (const soci::soci_error& e) {
        throw ErrorBD(e.what());
    }
}

int32_t TdmPrincipal::ContarRegistros(const std::string& sentencia) {
    return ValorEnteroConsulta(QOperacion, sentencia);
}

int32_t TdmPrincipal::ValorEnteroConsulta(TConsulta& consulta, const std::string& sentencia) {
    consulta.Cerrar();
    consulta.SQL(sentencia);
    consulta.Abrir();
    int64_t v = consulta.Eof() || consulta.Fila().empty() ? 0 : consulta.Fila()[0].Entero();
    consulta.Cerrar();
    return static_cast<int32_t>(v);
}

int32_t TdmPrincipal::SiguienteId(const std::string& generador, int32_t incremento) {
    QOperacion.Cerrar();
    QOperacion.SQL("select gen_id( " + generador + "," + std::to_string(incremento) + ") contador from rdb$database");
    QOperacion.Abrir();
    int64_t v = QOperacion.Campo("contador").Entero();
    QOperacion.Cerrar();
    return static_cast<int32_t>(v);
}

} // namespace vts
