#pragma once
// Answer documents as the VelTiempo service writes them (root named after the operation, then
// error, errorMessage and result).
#include "ConfigSimulador.h"

#include <string>
#include <string_view>
#include <vector>

namespace vts::sim {

std::string RespuestaError(std::string_view raiz, bool conMensaje, std::string_view mensaje);
// `conResultado` false leaves the result element out (error stays "false").
std::string RespuestaEmpresa(std::string_view nombre, bool conResultado);
std::string RespuestaTerminales(const std::vector<TTerminalSim>& terminales, bool conResultado);
std::string RespuestaMarcajes(const std::vector<TMarcajeRecibido>& marcajes, bool conResultado);
std::string RespuestaVersion(std::string_view version, bool conResultado);

} // namespace vts::sim
