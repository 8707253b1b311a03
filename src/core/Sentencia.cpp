/*
 * Wraps a SOCI statement that is prepared once per mode and reused. Preparar builds an Impl whose
 * slots (one value per parameter) or columns (one vector per parameter) are bound by reference,
 * and Cargar or CargarLote then write the parameters into that bound storage before Ejecutar,
 * Escalar or EjecutarLote runs it. A change of mode rebuilds the Impl. A SOCI error discards the
 * Impl, so the next call prepares anew, and the error surfaces as TErrorBD.
 */
#include "Sentencia.h"

#include "DModPrincipal.h"
#include "ErrorBD.h"

#include <soci/soci.h>

#include <deque>
#include <optional>

namespace vts {

// Members are destroyed in reverse order, so the statement st goes before the storage its bindings
// point into.
struct TSentencia::Impl {
    // One member per type; only the member matching the parameter's ETipoCampo is bound, and the
    // others stay unused.
    struct THueco {
        std::string s;
        int i = 0;
        long long ll = 0;
        double d = 0;
        std::tm tm{};
        soci::indicator ind = soci::i_ok;
    };
    // A column of a batch of rows: the vector of its type and the nulls.
    struct TColumna {
        std::vector<std::string> s;
        std::vector<int> i;
        std::vector<long long> ll;
        std::vector<double> d;
        std::vector<std::tm> tm;
        std::vector<soci::indicator> ind;
    };
    std::deque<THueco> huecos; // deque: stable addresses for the bound references
    std::deque<TColumna> columnas;
    long long resultado = 0;
    soci::indicator indResultado = soci::i_ok;
    std::unique_ptr<soci::statement> st;
    EModo modo = EModo::Simple;
};

TSentencia::TSentencia(TdmPrincipal& dm, std::string sql, std::vector<ETipoCampo> tipos)
    : dm_(dm), sql_(std::move(sql)), tipos_(std::move(tipos)) {}

TSentencia::~TSentencia() = default;

void TSentencia::Preparar(EModo modo) {
    // The prepared statement is reused only for the same mode, because Simple, ConResultado and
    // Lote bind different shapes.
    if (impl_ && impl_->modo == modo) return;
    auto impl = std::make_unique<Impl>();
    impl->modo = modo;
    impl->st = std::make_unique<soci::statement>(dm_.Sesion());
    // A parameter is bound as one value or, for a batch, as a column of values; both hold the same
    // members.
    auto enlazar = [&](ETipoCampo t, auto& p) {
        switch (t) {
        case ETipoCampo::Texto:
            impl->st->exchange(soci::use(p.s, p.ind));
            break;
        case ETipoCampo::Entero:
            impl->st->exchange(soci::use(p.i, p.ind));
            break;
        case ETipoCampo::Entero64:
            impl->st->exchange(soci::use(p.ll, p.ind));
            break;
        case ETipoCampo::Real:
            impl->st->exchange(soci::use(p.d, p.ind));
            break;
        case ETipoCampo::FechaHora:
            impl->st->exchange(soci::use(p.tm, p.ind));
            break;
        }
    };
    // Slots are added in the order of tipos_, so slot k serves the k-th "?".
    for (ETipoCampo t : tipos_) {
        if (modo == EModo::Lote) {
            enlazar(t, impl->columnas.emplace_back());
        } else {
            enlazar(t, impl->huecos.emplace_back());
        }
    }
    // Only a scalar query binds an output, and it is bound after every input.
    if (modo == EModo::ConResultado) impl->st->exchange(soci::into(impl->resultado, impl->indResultado));
    impl->st->alloc();
    impl->st->prepare(sql_);
    impl->st->define_and_bind();
    // impl_ is replaced only once preparation has succeeded.
    impl_ = std::move(impl);
}

void TSentencia::Cargar(const TFila& p) {
    // The count is checked before any slot is written.
    if (p.size() != tipos_.size()) throw TErrorBD("Wrong number of parameters for: " + sql_);
    for (std::size_t k = 0; k < p.size(); ++k) {
        auto& h = impl_->huecos[k];
        // A null only sets the indicator; the slot keeps its previous value, which is not sent.
        h.ind = p[k].EsNulo() ? soci::i_null : soci::i_ok;
        if (p[k].EsNulo()) continue;
        switch (tipos_[k]) {
        case ETipoCampo::Texto:
            h.s = p[k].Texto();
            break;
        case ETipoCampo::Entero:
            h.i = static_cast<int>(p[k].Entero());
            break;
        case ETipoCampo::Entero64:
            h.ll = p[k].Entero();
            break;
        case ETipoCampo::Real:
            h.d = p[k].Real();
            break;
        case ETipoCampo::FechaHora:
            h.tm = p[k].FechaHora().ATm();
            break;
        }
    }
}

void TSentencia::CargarLote(const std::vector<TFila>& filas) {
    for (std::size_t k = 0; k < tipos_.size(); ++k) {
        auto& c = impl_->columnas[k];
        // Every column is resized to this batch and reset. After a batch of 3 rows, a batch of 2
        // leaves vectors of size 2 with no stale third row, and each indicator starts as i_ok.
        c.ind.assign(filas.size(), soci::i_ok);
        switch (tipos_[k]) {
        case ETipoCampo::Texto:
            c.s.assign(filas.size(), {});
            break;
        case ETipoCampo::Entero:
            c.i.assign(filas.size(), 0);
            break;
        case ETipoCampo::Entero64:
            c.ll.assign(filas.size(), 0);
            break;
        case ETipoCampo::Real:
            c.d.assign(filas.size(), 0);
            break;
        case ETipoCampo::FechaHora:
            c.tm.assign(filas.size(), std::tm{});
            break;
        }
    }
    for (std::size_t f = 0; f < filas.size(); ++f) {
        const TFila& p = filas[f];
        // A row of the wrong width throws before execute, so no row of the batch is run.
        if (p.size() != tipos_.size()) throw TErrorBD("Wrong number of parameters for: " + sql_);
        for (std::size_t k = 0; k < p.size(); ++k) {
            auto& c = impl_->columnas[k];
            if (p[k].EsNulo()) {
                c.ind[f] = soci::i_null;
                continue;
            }
            switch (tipos_[k]) {
            case ETipoCampo::Texto:
                c.s[f] = p[k].Texto();
                break;
            case ETipoCampo::Entero:
                c.i[f] = static_cast<int>(p[k].Entero());
                break;
            case ETipoCampo::Entero64:
                c.ll[f] = p[k].Entero();
                break;
            case ETipoCampo::Real:
                c.d[f] = p[k].Real();
                break;
            case ETipoCampo::FechaHora:
                c.tm[f] = p[k].FechaHora().ATm();
                break;
            }
        }
    }
}

void TSentencia::EjecutarLote(const std::vector<TFila>& filas) {
    // An empty batch does nothing and opens no transaction.
    if (filas.empty()) return;
    // Outside a transaction, one of its own: a failure part-way must not leave the rows before it
    // to the next commit. Inside one, its owner rolls them back.
    std::optional<TTransaccion> propia;
    if (!dm_.EnTransaccion()) propia.emplace(dm_);
    try {
        Preparar(EModo::Lote);
        CargarLote(filas);
        // With vectors bound, one execute runs the statement for every row.
        impl_->st->execute(true);
    } catch (const soci::soci_error& e) {
        impl_.reset();
        throw TErrorBD(e.what());
    }
    // Reached only when execute did not throw.
    if (propia) propia->Confirmar();
}

void TSentencia::Ejecutar(const TFila& parametros) {
    try {
        Preparar(EModo::Simple);
        Cargar(parametros);
        impl_->st->execute(true);
    } catch (const soci::soci_error& e) {
        impl_.reset(); // a statement that failed is prepared afresh next time
        throw TErrorBD(e.what());
    }
    // The commit happens only after a successful execution; an exception skips it.
    dm_.ConfirmarEscritura();
}

int64_t TSentencia::Escalar(const TFila& parametros) {
    try {
        Preparar(EModo::ConResultado);
        Cargar(parametros);
        // Reset before each run so that a query returning no row yields 0, not the previous call's
        // value.
        impl_->resultado = 0;
        impl_->indResultado = soci::i_ok;
        bool hay = impl_->st->execute(true);
        // No row (hay false) or a null value gives 0; otherwise the first row's value is returned.
        return hay && impl_->indResultado != soci::i_null ? impl_->resultado : 0;
    } catch (const soci::soci_error& e) {
        impl_.reset();
        throw TErrorBD(e.what());
    }
}

} // namespace vts
