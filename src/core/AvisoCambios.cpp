#include "AvisoCambios.h"

#include "DModPrincipal.h"
#include "Diagnostico.h"
#include "EstadoMotor.h"
#include "General.h"

#include <ibase.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vts {

void PublicarCambioTerminales(TdmPrincipal& dm) {
    try {
        EjecutarSQL(dm, std::string("execute block as begin post_event '") + kEventoTerminales + "'; end");
    } catch (const std::exception& e) {
        diag::Aviso("aviso", std::string("the change event was not posted: ") + e.what());
    }
}

// Shared with the engine's thread, which calls Llegada with it until the wait is cancelled.
struct TEsperaCambios::Estado {
    std::mutex m;
    isc_db_handle db = 0;
    ISC_LONG id = 0;
    ISC_UCHAR* bloque = nullptr;
    ISC_UCHAR* resultado = nullptr;
    short largo = 0;
    bool activa = false; // a wait is queued
    bool primera = true; // the first delivery only gives the current count
    bool terminada = false;
    std::function<void()> llegada;
};

namespace {

void Llegada(void* arg, ISC_USHORT largo, const ISC_UCHAR* actualizado) {
    auto* e = static_cast<TEsperaCambios::Estado*>(arg);
    // Under the lock: once the owner has ended the wait, `llegada` is never called again.
    std::lock_guard<std::mutex> l(e->m);
    e->activa = false;
    if (e->terminada || !actualizado || largo == 0) return;
    std::memcpy(e->resultado, actualizado, std::min<std::size_t>(largo, static_cast<std::size_t>(e->largo)));
    if (e->llegada) e->llegada();
}

void Encolar(TEsperaCambios::Estado& e) {
    ISC_STATUS_ARRAY st;
    if (isc_que_events(st, &e.db, &e.id, e.largo, e.bloque, Llegada, &e))
        throw std::runtime_error("waiting for " + std::string(kEventoTerminales) + ": " +
                                 TextoEstadoMotor(st));
    e.activa = true;
}

} // namespace

TEsperaCambios::TEsperaCambios(const TParametrosConexion& p, std::function<void()> llegada)
    : estado_(std::make_shared<Estado>()) {
    Estado& e = *estado_;
    e.llegada = std::move(llegada);
    std::vector<char> dpb{isc_dpb_version1};
    auto anadir = [&dpb](char etiqueta, const std::string& v) {
        dpb.push_back(etiqueta);
        dpb.push_back(static_cast<char>(v.size()));
        dpb.insert(dpb.end(), v.begin(), v.end());
    };
    anadir(isc_dpb_user_name, p.usuario);
    if (!p.clave.empty()) anadir(isc_dpb_password, p.clave);
    ISC_STATUS_ARRAY st;
    if (isc_attach_database(st, 0, p.rutaBaseDatos.c_str(), &e.db, static_cast<short>(dpb.size()),
                            dpb.data()))
        throw std::runtime_error("attaching " + p.rutaBaseDatos + " for events: " + TextoEstadoMotor(st));
    e.largo = static_cast<short>(isc_event_block(&e.bloque, &e.resultado, 1, kEventoTerminales));
    std::lock_guard<std::mutex> l(e.m);
    try {
        Encolar(e);
    } catch (...) {
        isc_detach_database(st, &e.db);
        throw;
    }
}

TEsperaCambios::~TEsperaCambios() {
    Estado& e = *estado_;
    ISC_STATUS_ARRAY st;
    bool activa = false;
    {
        std::lock_guard<std::mutex> l(e.m);
        e.terminada = true; // a delivery from now on does nothing
        activa = e.activa;
    }
    if (activa) isc_cancel_events(st, &e.db, &e.id);
    isc_detach_database(st, &e.db);
    // The engine's thread may still hold the state's address after the cancel: it stays allocated,
    // a few bytes once per program.
    new std::shared_ptr<Estado>(estado_);
}

unsigned long TEsperaCambios::Rearmar() {
    Estado& e = *estado_;
    std::lock_guard<std::mutex> l(e.m);
    if (e.terminada || e.activa) return 0;
    ISC_ULONG cuentas[15] = {}; // an event block holds at most 15 names
    isc_event_counts(cuentas, e.largo, e.bloque, e.resultado);
    const bool primera = e.primera;
    e.primera = false;
    Encolar(e);
    return primera ? 0 : cuentas[0];
}

} // namespace vts
