// The full download of a terminal: every record held, no reset of the marks, cancellation, and
// what it leaves on the terminal row.
#include "BaseDatosPrueba.h"
#include "BibliotecaGuionada.h"
#include "DescargaCompleta.h"
#include "EmuladorAnviz.h"
#include "ErrorBD.h"
#include "General.h"
#include "Reloj.h"
#include "driver/ConfiguracionDriver.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vts;
using vts::test::BibliotecaGuionada;
using vts::test::Trozo;
using vts::test::Vacio;
using Llamadas = std::vector<std::string>;

namespace {

class RelojFijo : public Reloj {
  public:
    TFechaHora Ahora() const override { return TFechaHora::De(2024, 5, 6, 10, 20, 30); }
};

struct Observador : TObservadorDescargaCompleta {
    int cancelarTras = -1; // records
    bool cancelada = false;
    int conectado = 0;
    int32_t maximo = -1, posicion = -1;
    bool Cancelada() override { return cancelada; }
    void Conectado() override { ++conectado; }
    void Maximo(int32_t m) override { maximo = m; }
    void Posicion(int32_t p) override {
        posicion = p;
        if (cancelarTras >= 0 && p >= cancelarTras) cancelada = true;
    }
};

class DescargaCompleta : public ::testing::Test {
  protected:
    void SetUp() override {
        bd.ConectarYAbrir();
        t = bd.CrearTerminal("T1", "S");
        EjecutarSQL(bd.dm(),
                    "update TERMINALES set TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '127.0.0.1:1', "
                    "NUM_MARCAJES_ULTIMA_DESCARGA = 9, MENSAJE_ERROR_ULTIMA_DESCARGA = 'antes' where ID = " +
                        std::to_string(t));
        tb().Refrescar();
        tb().Localizar(t);
    }
    TTablaCursor& tb() { return bd.dm().tbTerminales; }
    TResultadoDescargaCompleta Descargar(TBibliotecaAnviz& lib = BibliotecaAnviz()) {
        return DescargarTodosMarcajes(bd.dm(), reloj, obs, lib);
    }
    int32_t Marcajes() { return bd.dm().ContarRegistros("select count(*) from MARCAJES"); }
    // The row as the main window stores it when it refreshes the table after the dialog.
    TFila FilaGuardada() {
        tb().Refrescar();
        return ConsultarFila(bd.dm(), "select FECHA_HORA_ULTIMA_DESCARGA, NUM_MARCAJES_ULTIMA_DESCARGA, "
                                      "MENSAJE_ERROR_ULTIMA_DESCARGA from TERMINALES where ID = " +
                                          std::to_string(t));
    }
    test::BaseDatosPrueba bd;
    RelojFijo reloj;
    Observador obs;
    int32_t t = 0;
};

} // namespace

TEST_F(DescargaCompleta, EveryHeldRecordOnceAndTheMarksUntouched) {
    test::CarpetaTemporal carpeta;
    const auto estado = carpeta / "estado.txt";
    std::ofstream(estado) << "1;0;2024-03-01 08:00:00;0\n"
                             "2;0;2024-03-01 08:00:00;0\n"
                             "2;1;2024-03-01 08:00:00;0\n" // the same punch twice in the memory
                             "3;0;2024-03-01 09:00:00;1\n"
                             "4;0;2024-03-01 10:00:00;1\n";
    anviz::ConfiguracionDriver c;
    c.msConexion = 1000;
    c.msRespuesta = 300;
    anviz::ConfigurarDriver(c);
    anviz::TOpcionesEmulador o;
    o.ficheroEstado = estado.string();
    anviz::TEmuladorEnHilo emulador(o);
    EjecutarSQL(bd.dm(), "update TERMINALES set ID_TERMINAL = '1', DIRECCION_CONEXION = '127.0.0.1:" +
                             std::to_string(emulador->Puerto()) + "'");
    tb().Refrescar();
    const auto marcasAntes = emulador->Marcajes();

    TResultadoDescargaCompleta r = Descargar();
    EXPECT_EQ(r.fin, TFinDescargaCompleta::Completada);
    EXPECT_EQ(r.procesados, 5);
    EXPECT_EQ(r.anadidos, 4);
    EXPECT_EQ(obs.maximo, 5);
    EXPECT_EQ(obs.posicion, 5);
    EXPECT_EQ(obs.conectado, 1);
    EXPECT_EQ(Marcajes(), 4);
    EXPECT_EQ(emulador->Marcajes(), marcasAntes);
    // Only the time of the attempt changes, written by the row's ID: the cursor is not edited.
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::Estado::Navegando);
    TFila fila = FilaGuardada();
    EXPECT_EQ(FechaHoraISO(fila[0].FechaHora()), "2024-05-06 10:20:30");
    EXPECT_EQ(fila[1].Entero(), 9);
    EXPECT_EQ(fila[2].Texto(), "antes");

    // Everything already stored: nothing added, every record still counted.
    r = Descargar();
    EXPECT_EQ(r.fin, TFinDescargaCompleta::Completada);
    EXPECT_EQ(r.procesados, 5);
    EXPECT_EQ(r.anadidos, 0);
    EXPECT_EQ(Marcajes(), 4);
}

TEST_F(DescargaCompleta, CancellingKeepsWhatWasStored) {
    BibliotecaGuionada lib;
    lib.sondeos = {
        Trozo(2,
              {{1, 0, "2024-03-01 08:00:00"}, {2, 0, "2024-03-01 08:00:00"}, {3, 0, "2024-03-01 08:00:00"}}),
        Trozo(1, {{4, 0, "2024-03-01 08:00:00"}})};
    obs.cancelarTras = 2;
    const TResultadoDescargaCompleta r = Descargar(lib);
    EXPECT_EQ(r.fin, TFinDescargaCompleta::Cancelada);
    EXPECT_EQ(r.procesados, 2);
    EXPECT_EQ(Marcajes(), 2);
    EXPECT_EQ(lib.Principales(), (Llamadas{"RegisterNet", "GetClockingRecordEx", "Disconnect"}));
    EXPECT_EQ(lib.Veces("Progress"), 1);
    EXPECT_TRUE(lib.trozosVivos.empty());

    // A cancellation seen before a poll ends the download without polling.
    BibliotecaGuionada otra;
    obs = Observador();
    obs.cancelada = true;
    EXPECT_EQ(Descargar(otra).fin, TFinDescargaCompleta::Cancelada);
    EXPECT_EQ(otra.Veces("Progress"), 0);
    EXPECT_EQ(otra.Veces("Disconnect"), 1);
}

TEST_F(DescargaCompleta, ThirdEmptyPollEndsItAsCompleted) {
    BibliotecaGuionada lib;
    lib.sondeos = {Vacio(), Trozo(2, {{1, 0, "2024-03-01 08:00:00"}}, 40), Vacio(), Vacio(),
                   Trozo(1, {{2, 0, "2024-03-01 08:00:00"}})};
    const TResultadoDescargaCompleta r = Descargar(lib);
    EXPECT_EQ(r.fin, TFinDescargaCompleta::Completada);
    EXPECT_EQ(r.procesados, 1);
    EXPECT_EQ(obs.maximo, 40);
    EXPECT_EQ(lib.Veces("Progress"), 4);
    EXPECT_EQ(lib.Principales(), (Llamadas{"RegisterNet", "GetClockingRecordEx", "Disconnect"}));
}

TEST_F(DescargaCompleta, ConnectionFailureIsStoredAtOnceOtherEndsLeaveTheCountAndMessage) {
    BibliotecaGuionada falla;
    falla.registroNet = -1;
    TResultadoDescargaCompleta r = Descargar(falla);
    EXPECT_EQ(r.fin, TFinDescargaCompleta::ErrorConexion);
    EXPECT_EQ(r.error, "ERROR AL CONECTAR A LA IP 127.0.0.1:1");
    EXPECT_EQ(falla.Principales(), Llamadas{"RegisterNet"});
    EXPECT_EQ(obs.conectado, 0);
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::Estado::Navegando);
    TFila fila = ConsultarFila(bd.dm(), "select FECHA_HORA_ULTIMA_DESCARGA, NUM_MARCAJES_ULTIMA_DESCARGA, "
                                        "MENSAJE_ERROR_ULTIMA_DESCARGA from TERMINALES");
    EXPECT_EQ(FechaHoraISO(fila[0].FechaHora()), "2024-05-06 10:20:30");
    EXPECT_EQ(fila[1].Entero(), -1);
    EXPECT_EQ(fila[2].Texto(), "ERROR AL CONECTAR A LA IP 127.0.0.1:1");

    BibliotecaGuionada rechaza;
    rechaza.inicioDescarga = 0;
    r = Descargar(rechaza);
    EXPECT_EQ(r.fin, TFinDescargaCompleta::InicioFallido);
    EXPECT_EQ(rechaza.Principales(), (Llamadas{"RegisterNet", "GetClockingRecordEx", "Disconnect"}));
    fila = FilaGuardada();
    EXPECT_EQ(fila[1].Entero(), -1); // as the connection failure left them
    EXPECT_EQ(fila[2].Texto(), "ERROR AL CONECTAR A LA IP 127.0.0.1:1");

    EjecutarSQL(bd.dm(), "update TERMINALES set TIPO_TERMINAL = 'anviz', FECHA_HORA_ULTIMA_DESCARGA = null");
    tb().Refrescar();
    BibliotecaGuionada nada;
    EXPECT_EQ(Descargar(nada).fin, TFinDescargaCompleta::Completada);
    EXPECT_TRUE(nada.llamadas.empty());
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::Estado::Navegando);
    EXPECT_TRUE(FilaGuardada()[0].EsNulo());
}

TEST_F(DescargaCompleta, AFailingCountEscapesAfterReleasingAndDisconnecting) {
    BibliotecaGuionada lib;
    lib.sondeos = {Trozo(1, {{1, 0, "2024-03-01 08:00:00"}})};
    lib.alSondear = [&] { bd.dm().Desconectar(); };
    EXPECT_THROW(Descargar(lib), ErrorBD);
    EXPECT_TRUE(lib.trozosVivos.empty());
    EXPECT_EQ(lib.Veces("Disconnect"), 1);
}

TEST_F(DescargaCompleta, ChecksBeforeTheDialog) {
    test::InteraccionGuionada ui;
    EXPECT_TRUE(ComprobarDescargaCompleta(tb(), ui));
    EjecutarSQL(bd.dm(), "update TERMINALES set ACTIVO = 'N'");
    tb().Refrescar();
    EXPECT_FALSE(ComprobarDescargaCompleta(tb(), ui));
    EjecutarSQL(bd.dm(), "delete from TERMINALES");
    tb().Refrescar();
    EXPECT_FALSE(ComprobarDescargaCompleta(tb(), ui));
    EXPECT_EQ(ui.mensajes,
              (std::vector<std::string>{"El terminal no está activo", "Debe seleccionar un terminal"}));
}
