#pragma once
// A simulator on a loopback port chosen at run time, trusted through its own certificate, and the
// transport options that reach it as "localhost" on port 443.
#include "Simulador.h"
#include "TestSupport.h"
#include "Transporte.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vts::test {

class TSimuladorPrueba : public ::testing::Test {
  protected:
    void SetUp() override { Arrancar({}); }

    void Arrancar(sim::TConfigSimulador config) {
        if (simulador) simulador->Detener();
        config.salidaCertificado = (carpeta / "sim.pem").string();
        simulador = std::make_unique<sim::TSimuladorVelTiempo>(std::move(config));
        const int puerto = simulador->Iniciar();
        opciones.ficheroCAExtra = (carpeta / "sim.pem").string();
        opciones.conectarA = "localhost:443:127.0.0.1:" + std::to_string(puerto);
    }

    std::string Url(const std::string& fichero) const { return "https://localhost/veltiempo/ws/" + fichero; }

    std::string Enviar(const std::string& fichero, const std::string& peticion) const {
        return ws::EnviarPeticionHTTP(Url(fichero), peticion, opciones).Cuerpo();
    }

    TCarpetaTemporal carpeta;
    std::unique_ptr<sim::TSimuladorVelTiempo> simulador;
    ws::TOpcionesTransporte opciones;
};

} // namespace vts::test
