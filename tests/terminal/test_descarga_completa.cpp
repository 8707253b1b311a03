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
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace vts;
using vts::test::TBibliotecaGuionada;
using vts::test::Trozo;
using vts::test::Vacio;
using TLlamadas = std::vector<std::string>;

namespace {

// A fixed clock, so the time stored for the attempt can be compared exactly.
class TRelojFijo : public TReloj {
  public:
    TFechaHora Ahora() const override { return TFechaHora::De(2024, 5, 6, 10, 20, 30); }
};

// Records the progress callbacks. cancelarTras turns on cancellation once the reported position
// reaches that many records, and the download sees it at its next check.
struct TObservador : TObservadorDescargaCompleta {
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

// One active terminal, set to an unreachable IP. Its last-download count is preset to 9 and its
// message to "antes", so a test can tell whether a download touched them.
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
    // By default the real library is used. Tests that pass a scripted one control every answer.
    TResultadoDescargaCompleta Descargar(TBibliotecaAnviz& lib = BibliotecaAnviz()) {
        return DescargarTodosMarcajes(bd.dm(), reloj, obs, lib);
    }
    int32_t Marcajes() { return bd.dm().ContarRegistros("select count(*) from MARCAJES"); }
    // An emulated terminal behind the row, reached with short time-outs and, where given, that many
    // pages a poll.
    std::unique_ptr<anviz::TEmuladorEnHilo> Emulador(const anviz::TOpcionesEmulador& o,
                                                     int paginasPorTrozo = 0) {
        anviz::TConfiguracionDriver c;
        c.msConexion = 1000;
        c.msRespuesta = 300;
        if (paginasPorTrozo > 0) c.paginasPorTrozo = paginasPorTrozo;
        anviz::ConfigurarDriver(c);
        auto e = std::make_unique<anviz::TEmuladorEnHilo>(o);
        EjecutarSQL(bd.dm(), "update TERMINALES set ID_TERMINAL = '1', DIRECCION_CONEXION = '127.0.0.1:" +
                                 std::to_string((*e)->Puerto()) + "'");
        tb().Refrescar();
        return e;
    }
    // The row as the main window stores it when it refreshes the table after the dialog.
    TFila FilaGuardada() {
        // Refreshes first, as the main window does, then reads the three last-download columns by
        // the row's ID.
        tb().Refrescar();
        return ConsultarFila(bd.dm(), "select FECHA_HORA_ULTIMA_DESCARGA, NUM_MARCAJES_ULTIMA_DESCARGA, "
                                      "MENSAJE_ERROR_ULTIMA_DESCARGA from TERMINALES where ID = " +
                                          std::to_string(t));
    }
    test::TBaseDatosPrueba bd;
    TRelojFijo reloj;
    TObservador obs;
    int32_t t = 0;
};

} // namespace

// The emulator holds five records read from the state file, one of them a duplicate. All five are
// processed and reported, but only four are added. The emulator's marks are compared before and
// after to show that a full download does not reset them.
TEST_F(DescargaCompleta, EveryHeldRecordOnceAndTheMarksUntouched) {
    test::TCarpetaTemporal carpeta;
    const auto estado = carpeta / "estado.txt";
    std::ofstream(estado) << "1;0;2024-03-01 08:00:00;0\n"
                             "2;0;2024-03-01 08:00:00;0\n"
                             "2;1;2024-03-01 08:00:00;0\n" // the same punch twice in the memory
                             "3;0;2024-03-01 09:00:00;1\n"
                             "4;0;2024-03-01 10:00:00;1\n";
    anviz::TOpcionesEmulador o;
    o.ficheroEstado = estado.string();
    const auto emulador = Emulador(o);
    const auto marcasAntes = (*emulador)->Marcajes();

    TResultadoDescargaCompleta r = Descargar();
    EXPECT_EQ(r.fin, EFinDescargaCompleta::Completada);
    EXPECT_EQ(r.procesados, 5);
    EXPECT_EQ(r.anadidos, 4);
    EXPECT_EQ(obs.maximo, 5);
    EXPECT_EQ(obs.posicion, 5);
    EXPECT_EQ(obs.conectado, 1);
    EXPECT_EQ(Marcajes(), 4);
    EXPECT_EQ((*emulador)->Marcajes(), marcasAntes);
    // Only the time of the attempt changes, written by the row's ID: the cursor is not edited.
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::EEstado::Navegando);
    TFila fila = FilaGuardada();
    // Only the attempt time changes: the count 9 and message "antes" from SetUp survive.
    EXPECT_EQ(FechaHoraISO(fila[0].FechaHora()), "2024-05-06 10:20:30");
    EXPECT_EQ(fila[1].Entero(), 9);
    EXPECT_EQ(fila[2].Texto(), "antes");

    // Everything already stored: nothing added, every record still counted.
    r = Descargar();
    EXPECT_EQ(r.fin, EFinDescargaCompleta::Completada);
    EXPECT_EQ(r.procesados, 5);
    EXPECT_EQ(r.anadidos, 0);
    EXPECT_EQ(Marcajes(), 4);
}

// The first chunk has three records and result 2, meaning more follow. Cancelling once the
// position reaches 2 stores exactly two records, so the rest of that chunk is dropped. The second
// chunk is never polled, the first is freed, and the terminal is disconnected.
TEST_F(DescargaCompleta, CancellingKeepsWhatWasStored) {
    TBibliotecaGuionada lib;
    lib.sondeos = {
        Trozo(2,
              {{1, 0, "2024-03-01 08:00:00"}, {2, 0, "2024-03-01 08:00:00"}, {3, 0, "2024-03-01 08:00:00"}}),
        Trozo(1, {{4, 0, "2024-03-01 08:00:00"}})};
    obs.cancelarTras = 2;
    const TResultadoDescargaCompleta r = Descargar(lib);
    EXPECT_EQ(r.fin, EFinDescargaCompleta::Cancelada);
    EXPECT_EQ(r.procesados, 2);
    EXPECT_EQ(Marcajes(), 2);
    EXPECT_EQ(lib.Principales(), (TLlamadas{"RegisterNet", "GetClockingRecordEx", "Disconnect"}));
    EXPECT_EQ(lib.Veces("Progress"), 1);
    EXPECT_TRUE(lib.trozosVivos.empty());

    // A cancellation seen before a poll ends the download without polling.
    TBibliotecaGuionada otra;
    obs = TObservador();
    obs.cancelada = true;
    EXPECT_EQ(Descargar(otra).fin, EFinDescargaCompleta::Cancelada);
    EXPECT_EQ(otra.Veces("Progress"), 0);
    EXPECT_EQ(otra.Veces("Disconnect"), 1);
}

// Empty polls are counted over the whole download, not consecutively. The empty poll before the
// chunk counts, so after two more the third ends it, after 4 polls in total. The final chunk is
// never read, so 1 record is processed. The maximum 40 comes from the chunk's total.
TEST_F(DescargaCompleta, ThirdEmptyPollEndsItAsCompleted) {
    TBibliotecaGuionada lib;
    lib.sondeos = {Vacio(), Trozo(2, {{1, 0, "2024-03-01 08:00:00"}}, 40), Vacio(), Vacio(),
                   Trozo(1, {{2, 0, "2024-03-01 08:00:00"}})};
    const TResultadoDescargaCompleta r = Descargar(lib);
    EXPECT_EQ(r.fin, EFinDescargaCompleta::Completada);
    EXPECT_EQ(r.procesados, 1);
    EXPECT_EQ(obs.maximo, 40);
    EXPECT_EQ(lib.Veces("Progress"), 4);
    EXPECT_EQ(lib.Principales(), (TLlamadas{"RegisterNet", "GetClockingRecordEx", "Disconnect"}));
}

// A connection failure stores the time, a count of -1 and the message at once. It makes no
// Disconnect call and never reports Conectado.
TEST_F(DescargaCompleta, ConnectionFailureIsStoredAtOnceOtherEndsLeaveTheCountAndMessage) {
    TBibliotecaGuionada falla;
    falla.registroNet = -1;
    TResultadoDescargaCompleta r = Descargar(falla);
    EXPECT_EQ(r.fin, EFinDescargaCompleta::ErrorConexion);
    EXPECT_EQ(r.error, "ERROR AL CONECTAR A LA IP 127.0.0.1:1");
    EXPECT_EQ(falla.Principales(), TLlamadas{"RegisterNet"});
    EXPECT_EQ(obs.conectado, 0);
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::EEstado::Navegando);
    TFila fila = ConsultarFila(bd.dm(), "select FECHA_HORA_ULTIMA_DESCARGA, NUM_MARCAJES_ULTIMA_DESCARGA, "
                                        "MENSAJE_ERROR_ULTIMA_DESCARGA from TERMINALES");
    EXPECT_EQ(FechaHoraISO(fila[0].FechaHora()), "2024-05-06 10:20:30");
    EXPECT_EQ(fila[1].Entero(), -1);
    EXPECT_EQ(fila[2].Texto(), "ERROR AL CONECTAR A LA IP 127.0.0.1:1");

    // A refused start disconnects but does not overwrite the count or message, so they remain as
    // the connection failure left them.
    TBibliotecaGuionada rechaza;
    rechaza.inicioDescarga = 0;
    r = Descargar(rechaza);
    EXPECT_EQ(r.fin, EFinDescargaCompleta::InicioFallido);
    EXPECT_EQ(rechaza.Principales(), (TLlamadas{"RegisterNet", "GetClockingRecordEx", "Disconnect"}));
    fila = FilaGuardada();
    EXPECT_EQ(fila[1].Entero(), -1); // as the connection failure left them
    EXPECT_EQ(fila[2].Texto(), "ERROR AL CONECTAR A LA IP 127.0.0.1:1");

    // The lowercase type "anviz" is not an Anviz terminal. The download ends as completed without
    // any library call, and the attempt time stays null.
    EjecutarSQL(bd.dm(), "update TERMINALES set TIPO_TERMINAL = 'anviz', FECHA_HORA_ULTIMA_DESCARGA = null");
    tb().Refrescar();
    TBibliotecaGuionada nada;
    EXPECT_EQ(Descargar(nada).fin, EFinDescargaCompleta::Completada);
    EXPECT_TRUE(nada.llamadas.empty());
    EXPECT_EQ(tb().EstadoActual(), TTablaCursor::EEstado::Navegando);
    EXPECT_TRUE(FilaGuardada()[0].EsNulo());
}

TEST_F(DescargaCompleta, AFailingCountEscapesAfterReleasingAndDisconnecting) {
    TBibliotecaGuionada lib;
    lib.sondeos = {Trozo(1, {{1, 0, "2024-03-01 08:00:00"}})};
    // Disconnecting the store inside the poll makes storing that chunk fail with TErrorBD. The
    // chunk is still freed and the terminal disconnected once before the error escapes.
    lib.alSondear = [&] { bd.dm().Desconectar(); };
    EXPECT_THROW(Descargar(lib), TErrorBD);
    EXPECT_TRUE(lib.trozosVivos.empty());
    EXPECT_EQ(lib.Veces("Disconnect"), 1);
}

// An active row passes. An inactive row and an empty table each show their own message, in that
// order.
TEST_F(DescargaCompleta, ChecksBeforeTheDialog) {
    test::TInteraccionGuionada ui;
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

namespace {

// The real library, noting on which thread each poll ran.
class TBibliotecaHilos : public TBibliotecaAnviz {
  public:
    // Wraps the real poll and records each calling thread. The mutex is there because polls may
    // run on another thread.
    int32_t GetClockingRecordProgress(int32_t handle, int32_t* total, int32_t* cuenta,
                                      void** registros) override {
        {
            const std::lock_guard bloqueo(cerrojo);
            hilos.insert(std::this_thread::get_id());
        }
        return TBibliotecaAnviz::GetClockingRecordProgress(handle, total, cuenta, registros);
    }
    std::mutex cerrojo;
    std::set<std::thread::id> hilos;
};

} // namespace

// The next chunk is read ahead on another thread where the library allows it; the scripted
// library keeps every poll (and its hooks into the store) on the calling thread.
TEST_F(DescargaCompleta, PollsLeaveTheCallingThreadOnlyWhereTheLibraryAllowsIt) {
    // 130 generated records at one page per poll force several polls. Exactly two threads are
    // expected: the calling thread for the first poll and one other for the reads ahead. The
    // scripted library answers false to SondeoDesdeOtroHilo, so all of its polls, and their hooks,
    // stay on the calling thread.
    anviz::TOpcionesEmulador o;
    o.generar = 130;
    const auto emulador = Emulador(o, 1);
    TBibliotecaHilos real;
    const TResultadoDescargaCompleta r = Descargar(real);
    EXPECT_EQ(r.fin, EFinDescargaCompleta::Completada);
    EXPECT_EQ(r.anadidos, 130);
    EXPECT_EQ(Marcajes(), 130);
    EXPECT_TRUE(real.hilos.count(std::this_thread::get_id())); // the first poll
    EXPECT_EQ(real.hilos.size(), 2u);

    TBibliotecaGuionada lib;
    lib.sondeos = {Trozo(2, {{1, 0, "2024-03-01 08:00:00"}}), Trozo(2, {{2, 0, "2024-03-01 08:00:00"}}),
                   Trozo(1, {{3, 0, "2024-03-01 08:00:00"}})};
    std::set<std::thread::id> hilos;
    lib.alSondear = [&] { hilos.insert(std::this_thread::get_id()); };
    EXPECT_EQ(Descargar(lib).fin, EFinDescargaCompleta::Completada);
    EXPECT_EQ(hilos, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_TRUE(lib.trozosVivos.empty());
}

// The full download commits every 1,000 records, with the next page already asked for: a commit
// that fails there escapes once that page was waited for and released, the terminal is let go,
// and the next download stores everything.
TEST_F(DescargaCompleta, AFailedCommitWithAPageInFlightEscapesAndTheNextDownloadStoresAll) {
    // 1100 records at one page per poll, with a trigger refusing any commit while MARCAJES has
    // rows. The first commit, at position 1000, fails, so nothing stays stored. The error escapes
    // as TErrorBD, and the emulator's marks stay unchanged.
    anviz::TOpcionesEmulador o;
    o.generar = 1100;
    const auto emulador = Emulador(o, 1);
    EjecutarSQL(bd.dm(), "create exception E_SIN_COMMIT 'commit refused'");
    EjecutarSQL(bd.dm(), "create trigger T_SIN_COMMIT active on transaction commit as begin "
                         "if (exists(select 1 from MARCAJES)) then exception E_SIN_COMMIT; end");
    const auto marcasAntes = (*emulador)->Marcajes();
    EXPECT_THROW((void)Descargar(), TErrorBD);
    EXPECT_EQ(Marcajes(), 0);
    EXPECT_EQ(obs.posicion, 1000);
    EXPECT_EQ((*emulador)->Marcajes(), marcasAntes);

    // Once the trigger is dropped, the cursor is refreshed and positioned again, and a fresh
    // observer is used. The next download then stores all 1100 records.
    EjecutarSQL(bd.dm(), "drop trigger T_SIN_COMMIT");
    tb().Refrescar();
    tb().Localizar(t);
    obs = TObservador();
    const TResultadoDescargaCompleta r = Descargar();
    EXPECT_EQ(r.fin, EFinDescargaCompleta::Completada);
    EXPECT_EQ(r.anadidos, 1100);
    EXPECT_EQ(Marcajes(), 1100);
}
