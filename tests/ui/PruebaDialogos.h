#pragma once
// The main window over a real store for the dialogs' tests: terminals reached over loopback or a
// pseudo-terminal, the service simulator, and punches laid out by SQL.
#include "ConexionTerminal.h"
#include "EmuladorAnviz.h"
#include "EmuladorPrueba.h"
#include "General.h"
#include "PruebaVentana.h"
#include "Simulador.h"

#include "ModeloTerminales.h"

#include <QCoreApplication>
#include <QTableView>

namespace vts::test {

// Starts the service simulator as `config` says, with company EMP1 (control code ctrl1) and its
// certificate in the store's folder, and points the window's values at it.
inline std::unique_ptr<sim::TSimuladorVelTiempo> IniciarServicioVentana(TVentanaPrueba& v,
                                                                        sim::TConfigSimulador config = {}) {
    config.salidaCertificado = (v.bd.Carpeta() / "sim.pem").string();
    config.empresas = {{"EMP1", "ctrl1", "ACME Relojes"}};
    auto servicio = std::make_unique<sim::TSimuladorVelTiempo>(config);
    const int puerto = servicio->Iniciar();
    v.valores.URLBaseWS = "https://localhost/veltiempo/ws/";
    v.valores.CompanyId = "EMP1";
    v.valores.CompanyCtrl = "ctrl1";
    v.transporte.ficheroCAExtra = config.salidaCertificado;
    v.transporte.conectarA = "localhost:443:" + DireccionLocal(puerto);
    return servicio;
}

// The driver's time-outs of the window tests: long enough for a loaded machine, short against a
// terminal that does not answer.
inline void ConfigurarDriverVentana() {
    TAjustesImplementador ajustes;
    ajustes.msConexionTerminal = ajustes.msRespuestaTerminal = 2000;
    ConfigurarDriver(ajustes);
}

class TDialogoPrueba : public ::testing::Test {
  protected:
    void SetUp() override {
        ajustes.msConexionTerminal = ajustes.msRespuestaTerminal = 2000;
        ConfigurarDriver(ajustes);
    }
    void TearDown() override { ConfigurarDriver(TAjustesImplementador{}); }

    // The simulator with company EMP1 and the window's values pointing at it.
    sim::TSimuladorVelTiempo& IniciarServicio() {
        servicio = IniciarServicioVentana(v);
        return *servicio;
    }
    // An active ANVIZ terminal reached at 127.0.0.1:`puerto` as device `id`.
    int32_t TerminalIP(const std::string& codigo, int id, int puerto) {
        return v.bd.CrearTerminalIP(codigo, id, DireccionLocal(puerto));
    }
    // Creates the window with the grid on the terminal `id`.
    ui::TfrMain& Ventana(int32_t id) {
        v.bd.dm().tbTerminales.Refrescar();
        auto& frm = v.Crear();
        frm.FormCreate();
        // Selected in the grid, as the operator does: the cursor follows.
        auto& rejilla = v.Control<QTableView>("dbgTerminales");
        rejilla.setCurrentIndex(frm.Modelo().index(frm.Modelo().FilaDeId(id), 0));
        EXPECT_EQ(v.bd.dm().tbTerminales.Campo("ID").Entero(), id);
        return frm;
    }
    void Sql(const std::string& sentencia) { EjecutarSQL(v.bd.dm(), sentencia); }
    int32_t Contar(const std::string& sentencia) { return v.bd.dm().ContarRegistros(sentencia); }
    std::string Campo(int32_t terminal, const std::string& campo) {
        TConsulta q(v.bd.dm());
        q.SQL("select " + campo + " from TERMINALES where ID = " + std::to_string(terminal));
        q.Abrir();
        if (q.Eof()) return "<no row>";
        std::string t = q.Fila().at(0).Texto();
        t.erase(t.find_last_not_of(' ') + 1); // CHAR columns come padded
        return t;
    }

    TAjustesImplementador ajustes;
    TVentanaPrueba v;
    std::unique_ptr<sim::TSimuladorVelTiempo> servicio;
};

inline anviz::TOpcionesEmulador Emulador(std::uint32_t id, int marcajes, bool pty = false) {
    anviz::TOpcionesEmulador o = OpcionesEmulador(marcajes, id);
    o.pty = pty;
    return o;
}

template <class W> W& Hijo(QWidget& padre, const char* nombre) {
    W* w = padre.findChild<W*>(QString::fromLatin1(nombre));
    if (!w) throw std::runtime_error(std::string("no control ") + nombre);
    return *w;
}

} // namespace vts::test
