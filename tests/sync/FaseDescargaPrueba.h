#pragma once
// Fixtures of the download phase's tests: a store with two terminal rows, a scripted library, and
// the real driver against the emulator.
#include "../terminal/BibliotecaGuionada.h"
#include "AjustesImplementador.h"
#include "EmuladorAnviz.h"
#include "SincronizacionPrueba.h"
#include "driver/ConfiguracionDriver.h"

#include <gtest/gtest.h>

namespace vts::test {

class FaseDescarga : public ::testing::Test {
  protected:
    void SetUp() override {
        t1 = Terminal("T1", "IP", "127.0.0.1:1");
        t2 = Terminal("T2", "IP", "127.0.0.1:2");
        e.dm().tbTerminales.Refrescar();
        e.dm().tbTerminales.Localizar(t1);
    }
    int32_t Terminal(const std::string& codigo, const std::string& conexion, const std::string& direccion,
                     const std::string& tipo = "ANVIZ") {
        const int32_t id = e.bd.CrearTerminal(codigo, "S");
        EjecutarSQL(e.dm(), "update TERMINALES set TIPO_TERMINAL = " + Entrecomillar(tipo) +
                                ", TIPO_CONEXION = " + Entrecomillar(conexion) +
                                ", DIRECCION_CONEXION = " + Entrecomillar(direccion) +
                                ", ID_TERMINAL = '1' where ID = " + std::to_string(id));
        return id;
    }
    // Download time, count and message of a terminal row as stored.
    TFila Resultado(int32_t id) {
        return ConsultarFila(e.dm(), "select FECHA_HORA_ULTIMA_DESCARGA, NUM_MARCAJES_ULTIMA_DESCARGA, "
                                     "MENSAJE_ERROR_ULTIMA_DESCARGA from TERMINALES where ID = " +
                                         std::to_string(id));
    }
    int32_t Marcajes(const std::string& donde = "1 = 1") {
        return e.dm().ContarRegistros("select count(*) from MARCAJES where " + donde);
    }
    test::TEntornoSincronizacion e;
    TBibliotecaGuionada lib;
    int32_t t1 = 0, t2 = 0;
};

class FaseDescargaEmulador : public FaseDescarga {
  protected:
    void SetUp() override {
        FaseDescarga::SetUp();
        ajustes.msConexionTerminal = 1000;
        ajustes.msRespuestaTerminal = 300;
        ConfigurarDriver(ajustes);
        // A chunk per page: a download of a few dozen records then has pages read ahead while
        // others are stored, as a long one has.
        auto driver = anviz::ConfiguracionActual();
        driver.paginasPorTrozo = 1;
        anviz::ConfigurarDriver(driver);
        // The other terminal is active too: its address refuses at once.
        EjecutarSQL(e.dm(), "update TERMINALES set DIRECCION_CONEXION = " +
                                Entrecomillar(DireccionLocal(sinEscucha.Numero())) +
                                " where ID = " + std::to_string(t2));
        e.dm().tbTerminales.Refrescar();
        e.dm().tbTerminales.Localizar(t1);
    }
    void Apuntar(anviz::TEmuladorAnviz& emulador, const std::string& conexion = "IP",
                 const std::string& direccion = {}) {
        EjecutarSQL(e.dm(),
                    "update TERMINALES set TIPO_CONEXION = " + Entrecomillar(conexion) +
                        ", DIRECCION_CONEXION = " +
                        Entrecomillar(direccion.empty() ? "127.0.0.1:" + std::to_string(emulador.Puerto())
                                                        : direccion) +
                        " where ID = " + std::to_string(t1));
        e.dm().tbTerminales.Refrescar();
        e.dm().tbTerminales.Localizar(t1);
    }
    // Runs the phase, which must fail for terminal 1 (count -1), and returns the row's message.
    std::string DescargaFallida() {
        EjecutarFaseDescarga(e.ctx);
        EXPECT_EQ(Resultado(t1)[1].Entero(), -1);
        return Resultado(t1)[2].Texto();
    }
    static size_t Nuevos(anviz::TEmuladorAnviz& emulador) {
        size_t n = 0;
        for (const auto& m : emulador.Marcajes())
            n += m.nuevo;
        return n;
    }
    TAjustesImplementador ajustes;
    test::TCarpetaTemporal carpeta;
    TPuertoSinEscucha sinEscucha;
};

} // namespace vts::test
