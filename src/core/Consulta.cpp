/*
 * Runs one SQL text through a SOCI statement that fetches into a single dynamic row, copying each
 * fetched row into fila_ so callers read plain TValor values. Abrir executes the text, takes the
 * column names from the row's properties and stands on the first row; Siguiente fetches the next.
 * Cerrar drops the statement and leaves Eof true with no row, and SQL, Abrir and EjecutarSQL all
 * call it first, so each use starts from a closed query. SOCI errors reach callers as TErrorBD.
 */
#include "Consulta.h"

#include "DModPrincipal.h"
#include "ErrorBD.h"
#include "SociValores.h"

#include <soci/soci.h>

#include <algorithm>
#include <cctype>

namespace vts {

// st is declared after fila, so it is destroyed first while the row it fetches into still exists.
struct TConsulta::Impl {
    soci::row fila;
    std::unique_ptr<soci::statement> st;
};

TConsulta::TConsulta(TdmPrincipal& dm) : dm_(dm) {}

TConsulta::~TConsulta() {
    Cerrar();
}

void TConsulta::SQL(std::string texto) {
    Cerrar();
    sql_ = std::move(texto);
}

void TConsulta::Cerrar() {
    if (impl_) {
        impl_.reset();
    }
    activa_ = false;
    eof_ = true;
    fila_.clear();
}

void TConsulta::Abrir() {
    Cerrar();
    try {
        auto impl = std::make_unique<Impl>();
        // execute(true) also fetches the first row; hay is false when the select returns none.
        impl->st = std::make_unique<soci::statement>((dm_.Sesion().prepare << sql_, soci::into(impl->fila)));
        bool hay = impl->st->execute(true);
        // impl_ is only set after a successful execute, so a throw leaves the query closed.
        impl_ = std::move(impl);
        activa_ = true;
        columnas_.clear();
        for (std::size_t i = 0; i < impl_->fila.size(); ++i)
            columnas_.push_back(impl_->fila.get_properties(i).get_name());
        eof_ = !hay;
        LeerFila();
    } catch (const soci::soci_error& e) {
        Cerrar();
        throw TErrorBD(e.what());
    }
}

void TConsulta::EjecutarSQL() {
    Cerrar();
    try {
        dm_.Sesion() << sql_;
    } catch (const soci::soci_error& e) {
        throw TErrorBD(e.what());
    }
    dm_.ConfirmarEscritura();
}

void TConsulta::Siguiente() {
    if (!activa_ || eof_) return;
    try {
        eof_ = !impl_->st->fetch();
    } catch (const soci::soci_error& e) {
        Cerrar();
        throw TErrorBD(e.what());
    }
    LeerFila();
}

void TConsulta::LeerFila() {
    fila_.clear();
    if (eof_ || !impl_) {
        // Past the end the row still has one null per column, so Fila().at(i) stays in range.
        fila_.resize(columnas_.size());
        return;
    }
    fila_.reserve(impl_->fila.size());
    for (std::size_t i = 0; i < impl_->fila.size(); ++i)
        fila_.push_back(soci_valores::Leer(impl_->fila, i));
}

const TValor& TConsulta::Campo(std::string_view nombre) const {
    static const TValor nulo;
    for (std::size_t i = 0; i < columnas_.size() && i < fila_.size(); ++i) {
        const std::string& c = columnas_[i];
        // Bytes are compared after toupper, and the first column with that name wins.
        if (c.size() == nombre.size() && std::equal(c.begin(), c.end(), nombre.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            }))
            return fila_[i];
    }
    // Only reached when no column matched: a closed query has no columns, so that is reported
    // first.
    if (!activa_) throw TErrorBD("Query is not open");
    throw TErrorBD("Field '" + std::string(nombre) + "' not found");
}

int32_t TConsulta::NumeroFilas() {
    TConsulta cuenta(dm_);
    // For "select ID from T" this runs "select count(*) from (select ID from T)"; a text with a
    // trailing ';' or an order by may not be accepted inside the parentheses.
    cuenta.SQL("select count(*) from (" + sql_ + ")");
    cuenta.Abrir();
    return static_cast<int32_t>(cuenta.Eof() ? 0 : cuenta.Fila().at(0).Entero());
}

} // namespace vts
