#pragma once
// The one terminal driver behind the C functions of AnvizAtt.h: one connection at a time, the
// download in progress, the sign-in credential and the cause of the latest failure. Every method is
// serialised by one mutex, so the C functions can be called from any thread.
#include "DescargaRegistros.h"
#include "SesionAnviz.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vts::anviz {

class TTransporte;

class TDriverAnviz {
  public:
    std::int32_t RegistrarRed(std::int32_t n, const char* direccion);
    std::int32_t RegistrarSerie(std::int32_t n, const std::string& ruta);
    std::int32_t RegistrarCom(std::int32_t n, std::int32_t puerto);
    std::int32_t RegistrarUsb(std::int32_t n);
    void FijarCredencial(std::string usuario, std::string clave);

    std::int32_t InfoDispositivo(std::int32_t n, void* registro60);
    std::int32_t IniciarDescarga(std::int32_t n, std::int32_t* handle, bool soloNuevos);
    std::int32_t Progreso(std::int32_t handle, std::int32_t* total, std::int32_t* cuenta, void** registros);
    std::int32_t EstadoDescarga(std::int32_t handle, std::int32_t* detalle, std::int32_t* entregados,
                                std::int32_t* anunciados);
    std::int32_t BorrarMarcas(std::int32_t n, std::int32_t tipo);
    std::int32_t LeerRelojTerminal(std::int32_t n, char* texto20);
    std::int32_t FijarRelojTerminal(std::int32_t n, const char* texto);
    void Desconectar();

    // The cause of the latest failure (a CKT_ERROR_ value) and its description.
    std::int32_t UltimoError(std::string& texto);

  private:
    void Cerrar();
    TSesionAnviz* Sesion(std::int32_t n);
    bool Registrar(std::int32_t n, std::unique_ptr<TTransporte> transporte, int msRespuesta);
    void Error(std::int32_t codigo, std::string texto);
    void ErrorComando(EResultadoComando r);

    std::mutex cerrojo_;
    std::unique_ptr<TSesionAnviz> sesion_;
    std::int32_t numero_ = 0;
    std::optional<TDescargaRegistros> descarga_;
    std::int32_t ultimoHandle_ = 0;
    bool descargaNuevosIniciada_ = false;
    std::uint32_t nuevosEntregados_ = 0; // delivered by the latest new-records download, not yet cleared
    bool borradoVetado_ = false;         // that download was anomalous or unreadable: clear nothing
    std::string usuario_, clave_;
    std::int32_t ultimoError_ = 0;
    std::string textoError_;
};

TDriverAnviz& Driver();

} // namespace vts::anviz
