#include "AnvizAtt.h"

#include "driver/ComandosAnviz.h"
#include "driver/ConfiguracionDriver.h"
#include "driver/DescargaRegistros.h"
#include "driver/SesionAnviz.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

using namespace vts::anviz;

namespace {

constexpr std::uint16_t kPuertoTcp = 5010;
constexpr std::size_t kTamInfoDispositivo = 60;

struct TEstadoDriver {
    std::mutex cerrojo;
    std::unique_ptr<TSesionAnviz> sesion;
    std::int32_t numero = 0;
    std::optional<TDescargaRegistros> descarga;
    std::int32_t ultimoHandle = 0;
    bool descargaNuevosIniciada = false;
    std::uint32_t nuevosEntregados = 0; // delivered by the latest new-records download, not yet cleared

    void Cerrar() {
        sesion.reset();
        descarga.reset();
        descargaNuevosIniciada = false;
        nuevosEntregados = 0;
    }
    TSesionAnviz* Sesion(std::int32_t n) {
        return sesion && !sesion->Caida() && n == numero ? sesion.get() : nullptr;
    }
};

TEstadoDriver& Estado() {
    static TEstadoDriver estado;
    return estado;
}

// Confirms that a terminal with id `n` answers on the new link before it becomes the connection.
bool Registrar(TEstadoDriver& e, std::int32_t n, std::unique_ptr<TTransporte> transporte, int msRespuesta) {
    if (!transporte) return false;
    auto sesion =
        std::make_unique<TSesionAnviz>(std::move(transporte), static_cast<std::uint32_t>(n), msRespuesta);
    std::string firmware;
    if (LeerInfoBasica(*sesion, firmware) != EResultadoComando::Correcto) return false;
    e.sesion = std::move(sesion);
    e.numero = n;
    return true;
}

std::int32_t RegistrarSerie(std::int32_t n, const std::string& ruta) {
    const ConfiguracionDriver cfg = ConfiguracionActual();
    auto& e = Estado();
    const std::lock_guard bloqueo(e.cerrojo);
    e.Cerrar();
    return Registrar(e, n, AbrirSerie(ruta, cfg.baudios), cfg.msRespuesta) ? 1 : 0;
}

std::int32_t IniciarDescarga(std::int32_t n, std::int32_t* handle, bool soloNuevos) {
    auto& e = Estado();
    const std::lock_guard bloqueo(e.cerrojo);
    if (handle) *handle = 0;
    TSesionAnviz* sesion = e.Sesion(n);
    if (!sesion) return 0;
    if (soloNuevos) {
        e.descargaNuevosIniciada = true;
        e.nuevosEntregados = 0;
    }
    e.ultimoHandle = e.ultimoHandle == INT32_MAX ? 1 : e.ultimoHandle + 1;
    e.descarga.emplace(e.ultimoHandle, soloNuevos, ConfiguracionActual().paginasPorTrozo);
    if (!e.descarga->Iniciar(*sesion)) {
        e.descarga.reset();
        return 0;
    }
    if (handle) *handle = e.ultimoHandle;
    return 1;
}

} // namespace

extern "C" {

int32_t CKT_RegisterNet(int32_t n, const char* direccion) {
    const ConfiguracionDriver cfg = ConfiguracionActual();
    auto& e = Estado();
    const std::lock_guard bloqueo(e.cerrojo);
    e.Cerrar();
    if (!direccion) return -1;
    TResultadoConexion conexion = ConectarTcp(direccion, kPuertoTcp, cfg.msConexion);
    if (conexion.fallo == EFalloConexion::Local) return 0;
    return Registrar(e, n, std::move(conexion.transporte), cfg.msRespuesta) ? 1 : -1;
}

int32_t CKT_RegisterSno(int32_t n, int32_t puerto) {
    if (puerto < 1 || puerto > 8) {
        CKT_Disconnect();
        return 0;
    }
    return RegistrarSerie(n, ConfiguracionActual().puertosCOM[static_cast<std::size_t>(puerto - 1)]);
}

int32_t CKT_RegisterUSB(int32_t n, int32_t /*reservado*/) {
    return RegistrarSerie(n, ConfiguracionActual().puertoUSB);
}

int32_t CKT_GetDeviceInfo(int32_t n, void* registro60) {
    auto& e = Estado();
    const std::lock_guard bloqueo(e.cerrojo);
    TSesionAnviz* sesion = e.Sesion(n);
    std::string firmware;
    if (!sesion || LeerInfoBasica(*sesion, firmware) != EResultadoComando::Correcto) return 0;
    if (registro60) {
        auto* destino = static_cast<std::uint8_t*>(registro60);
        std::memset(destino, 0, kTamInfoDispositivo);
        std::memcpy(destino, firmware.data(), std::min(firmware.size(), kTamInfoDispositivo - 1));
    }
    return 1;
}

int32_t CKT_GetClockingNewRecordEx(int32_t n, int32_t* handle) {
    return IniciarDescarga(n, handle, true);
}

int32_t CKT_GetClockingRecordEx(int32_t n, int32_t* handle) {
    return IniciarDescarga(n, handle, false);
}

int32_t CKT_GetClockingRecordProgress(int32_t handle, int32_t* total, int32_t* cuenta, void** registros) {
    std::int32_t t = 0, c = 0;
    void* r = nullptr;
    std::int32_t resultado = 0;
    {
        auto& e = Estado();
        const std::lock_guard bloqueo(e.cerrojo);
        if (e.descarga && e.descarga->Handle() == handle && e.sesion) {
            resultado = e.descarga->Progreso(*e.sesion, t, c, r);
            if (e.descarga->SoloNuevos()) e.nuevosEntregados = e.descarga->Entregados();
        }
    }
    if (total) *total = t;
    if (cuenta) *cuenta = c;
    if (registros)
        *registros = r;
    else
        std::free(r); // nobody to hand it to
    return resultado;
}

void CKT_FreeMemory(void* registros) {
    std::free(registros);
}

int32_t CKT_ClearClockingRecord(int32_t n, int32_t tipo, int32_t /*reservado*/) {
    auto& e = Estado();
    const std::lock_guard bloqueo(e.cerrojo);
    TSesionAnviz* sesion = e.Sesion(n);
    if (!sesion || tipo != 1) return -1;
    std::uint32_t afectados = 0;
    if (e.descargaNuevosIniciada) {
        if (e.nuevosEntregados == 0) return 0;
        if (BorrarRegistros(*sesion, EBorrado::MarcasNuevosN, e.nuevosEntregados, afectados) !=
            EResultadoComando::Correcto)
            return -1;
        e.nuevosEntregados = 0;
        // A download still in progress must not count its earlier pages again.
        if (e.descarga && e.descarga->SoloNuevos()) e.descarga.reset();
    } else if (BorrarRegistros(*sesion, EBorrado::MarcasNuevos, 0, afectados) !=
               EResultadoComando::Correcto) {
        return -1;
    }
    return static_cast<int32_t>(std::min<std::uint32_t>(afectados, INT32_MAX));
}

void CKT_Disconnect(void) {
    auto& e = Estado();
    const std::lock_guard bloqueo(e.cerrojo);
    e.Cerrar();
}

} // extern "C"
