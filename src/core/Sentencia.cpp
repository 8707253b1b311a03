#include "Sentencia.h"

#include "DModPrincipal.h"
#include "ErrorBD.h"

#include <soci/soci.h>

#include <deque>

namespace vts {

struct TSentencia::Impl {
    struct THueco {
        std::string s;
        int i = 0;
        long long ll = 0;
        double d = 0;
        std::tm tm{};
        soci::indicator ind = soci::i_ok;
    };
    std::deque<THueco> huecos; // deque: stable addresses for the bound references
    long long resultado = 0;
    soci::indicator indResultado = soci::i_ok;
    std::unique_ptr<soci::statement> st;
    bool conResultado = false;
};

TSentencia::TSentencia(TdmPrincipal& dm, std::string sql, std::vector<TTipoCampo> tipos)
    : dm_(dm), sql_(std::move(sql)), tipos_(std::move(tipos)) {}

TSentencia::~TSentencia() = default;

void TSentencia::Preparar(bool conResultado) {
    if (impl_ && impl_->conResultado == conResultado) return;
    auto impl = std::make_unique<Impl>();
    impl->conResultado = conResultado;
    impl->st = std::make_unique<soci::statement>(dm_.Sesion());
    for (TTipoCampo t : tipos_) {
        auto& h = impl->huecos.emplace_back();
        switch (t) {
        case TTipoCampo::Texto:
            impl->st->exchange(soci::use(h.s, h.ind));
            break;
        case TTipoCampo::Entero:
            impl->st->exchange(soci::use(h.i, h.ind));
            break;
        case TTipoCampo::Entero64:
            impl->st->exchange(soci::use(h.ll, h.ind));
            break;
        case TTipoCampo::Real:
            impl->st->exchange(soci::use(h.d, h.ind));
            break;
        case TTipoCampo::FechaHora:
            impl->st->exchange(soci::use(h.tm, h.ind));
            break;
        }
    }
    if (conResultado) impl->st->exchange(soci::into(impl->resultado, impl->indResultado));
    impl->st->alloc();
    impl->st->prepare(sql_);
    impl->st->define_and_bind();
    impl_ = std::move(impl);
}

void TSentencia::Cargar(const TFila& p) {
    if (p.size() != tipos_.size()) throw ErrorBD("Wrong number of parameters for: " + sql_);
    for (std::size_t k = 0; k < p.size(); ++k) {
        auto& h = impl_->huecos[k];
        h.ind = p[k].EsNulo() ? soci::i_null : soci::i_ok;
        if (p[k].EsNulo()) continue;
        switch (tipos_[k]) {
        case TTipoCampo::Texto:
            h.s = p[k].Texto();
            break;
        case TTipoCampo::Entero:
            h.i = static_cast<int>(p[k].Entero());
            break;
        case TTipoCampo::Entero64:
            h.ll = p[k].Entero();
            break;
        case TTipoCampo::Real:
            h.d = p[k].Real();
            break;
        case TTipoCampo::FechaHora:
            h.tm = p[k].FechaHora().ATm();
            break;
        }
    }
}

void TSentencia::Ejecutar(const TFila& parametros) {
    try {
        Preparar(false);
        Cargar(parametros);
        impl_->st->execute(true);
    } catch (const soci::soci_error& e) {
        impl_.reset(); // a statement that failed is prepared afresh next time
        throw ErrorBD(e.what());
    }
    dm_.ConfirmarEscritura();
}

int64_t TSentencia::Escalar(const TFila& parametros) {
    try {
        Preparar(true);
        Cargar(parametros);
        impl_->resultado = 0;
        impl_->indResultado = soci::i_ok;
        bool hay = impl_->st->execute(true);
        return hay && impl_->indResultado != soci::i_null ? impl_->resultado : 0;
    } catch (const soci::soci_error& e) {
        impl_.reset();
        throw ErrorBD(e.what());
    }
}

} // namespace vts
