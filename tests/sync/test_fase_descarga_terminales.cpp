// The download phase against the emulator as real terminals behave: nothing new, longer records,
// anomalous and cut-short downloads, a refusing store, a refused commit, the communication password
// and the clock; and each fault again with the next page read ahead.
#include "AjustesTerminal.h"
#include "EmuladorPrueba.h"
#include "ErrorBD.h"
#include "FaseDescarga.h"
#include "FaseDescargaPrueba.h"

#include <filesystem>
#include <functional>

using namespace vts;
using vts::test::FaseDescargaEmulador;

namespace {

// The store refuses to commit any transaction that leaves punches in it (E_SIN_COMMIT must exist).
void NegarConfirmaciones(TdmPrincipal& dm) {
    EjecutarSQL(dm, "create trigger T_SIN_COMMIT active on transaction commit as begin "
                    "if (exists(select 1 from MARCAJES)) then exception E_SIN_COMMIT; end");
}

// The store refuses person 105's punches with `excepcion`.
void RechazarPersona105(TdmPrincipal& dm, const std::string& excepcion) {
    EjecutarSQL(dm, "create trigger T_RECHAZO for MARCAJES before insert as begin "
                    "if (new.PERSON_ID = '105') then exception " +
                        excepcion + "; end");
}

} // namespace

TEST_F(FaseDescargaEmulador, QuietTerminalsLongerRecordsAndUnreadableOnes) {
    struct TCaso {
        const char* nombre;
        int generar;
        std::size_t tamRegistro;
        int32_t cuenta;
        const char* error;
        int32_t guardados;
        size_t nuevosDespues;
    };
    const TCaso casos[] = {
        {"nothing new", 0, 14, 0, "", 0, 0},
        {"18-byte records", 30, 18, 30, "", 30, 0},
        {"20-byte records", 30, 20, -1, "formato de registro no soportado (20 bytes)", 0, 30},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EjecutarSQL(e.dm(), "delete from MARCAJES");
        anviz::TOpcionesEmulador o;
        o.generar = c.generar;
        o.fallos.tamRegistro = c.tamRegistro;
        anviz::TEmuladorEnHilo emulador(o);
        Apuntar(*emulador);
        EjecutarFaseDescarga(e.ctx);
        EXPECT_EQ(Resultado(t1)[1].Entero(), c.cuenta);
        EXPECT_EQ(Resultado(t1)[2].Texto(), c.error);
        EXPECT_EQ(Marcajes(), c.guardados);
        EXPECT_EQ(Nuevos(*emulador), c.nuevosDespues);
    }
}

TEST_F(FaseDescargaEmulador, AnomalousOrCutShortDownloadsNeverClearWhatWasNotStored) {
    struct TCaso {
        const char* nombre;
        void (*fallo)(anviz::TFallosEmulador&);
        int32_t cuenta;
        const char* error;
        size_t nuevosDespues;
    };
    const TCaso casos[] = {
        {"record twice", [](anviz::TFallosEmulador& f) { f.registroDuplicado = true; }, 60, "", 60},
        {"more than announced", [](anviz::TFallosEmulador& f) { f.registrosDeMas = 5; }, 60, "", 0},
        {"page repeated", [](anviz::TFallosEmulador& f) { f.repetirPagina = 1; }, 85, "", 60},
        {"page damaged twice", [](anviz::TFallosEmulador& f) { f.paginaDanada = 2; }, -1,
         "Descarga incompleta: recibidos 25 de 60 marcajes", 60},
        {"count against length", [](anviz::TFallosEmulador& f) { f.paginaIncoherente = 2; }, -1,
         "Descarga incompleta: recibidos 25 de 60 marcajes", 60},
        {"the terminal's end before the count", [](anviz::TFallosEmulador& f) { f.finTrasPaginas = 1; }, -1,
         "Descarga incompleta: recibidos 25 de 60 marcajes", 60},
        {"more announced than held", [](anviz::TFallosEmulador& f) { f.registrosDeMas = -5; }, -1,
         "Descarga incompleta: recibidos 60 de 65 marcajes", 60},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EjecutarSQL(e.dm(), "delete from MARCAJES");
        anviz::TOpcionesEmulador o;
        o.generar = 60;
        c.fallo(o.fallos);
        anviz::TEmuladorEnHilo emulador(o);
        Apuntar(*emulador);
        EjecutarFaseDescarga(e.ctx);
        EXPECT_EQ(Resultado(t1)[1].Entero(), c.cuenta);
        EXPECT_EQ(Resultado(t1)[2].Texto(), c.error);
        EXPECT_EQ(Nuevos(*emulador), c.nuevosDespues);
        // Every record whose mark was cleared is stored.
        const auto marcajes = emulador->Marcajes();
        for (const auto& m : marcajes) {
            if (m.nuevo) continue;
            EXPECT_EQ(Marcajes("PERSON_ID = '" + std::to_string(m.registro.codigoUsuario) +
                               "' and FECHA_HORA = '" +
                               FechaHoraSQL(FechaHoraTerminal(anviz::TextoFecha(m.registro.Fecha()))) + "'"),
                      1);
        }
    }
}

TEST_F(FaseDescargaEmulador, ARecordTheStoreRefusesKeepsEveryMarkAndIsReported) {
    EjecutarSQL(e.dm(), "create exception E_RECHAZO 'rejected'");
    RechazarPersona105(e.dm(), "E_RECHAZO");
    anviz::TEmuladorEnHilo emulador(test::OpcionesEmulador(40));
    Apuntar(*emulador);
    const std::string error = DescargaFallida();
    EXPECT_EQ(error.rfind("No se pudieron guardar 3 marcajes: ", 0), 0u) << error;
    EXPECT_NE(error.find("rejected"), std::string::npos) << error;
    EXPECT_EQ(Marcajes(), 37);
    EXPECT_EQ(Nuevos(*emulador), 40u);
}

TEST_F(FaseDescargaEmulador, CommunicationPasswordFromItsProtectedSetting) {
    anviz::TOpcionesEmulador o;
    o.generar = 5;
    o.fallos.usuario = "admin";
    o.fallos.clave = "1234";
    anviz::TEmuladorEnHilo emulador(o);
    Apuntar(*emulador);
    EjecutarFaseDescarga(e.ctx); // no password stored: the terminal refuses
    EXPECT_EQ(Resultado(t1)[1].Entero(), -1);
    EXPECT_EQ(Resultado(t1)[2].Texto().rfind("ERROR AL CONECTAR A LA IP ", 0), 0u);

    GuardarCredencialTerminal(e.dm(), t1, {"admin", "9999"});
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[2].Texto(), kClaveComunicacionRechazada);

    GuardarCredencialTerminal(e.dm(), t1, {"admin", "1234"});
    EXPECT_EQ(ConsultarValor(e.dm(), "select VALOR from CONFIGURACION where CODIGO = 'TERMINAL_" +
                                         std::to_string(t1) + "_CLAVE'")
                  .find("1234"),
              std::string::npos); // protected at rest
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 5);
    EXPECT_TRUE(Resultado(t1)[2].Texto().empty());

    // A stored password that cannot be opened is never replaced by no password.
    std::filesystem::remove(e.bd.FicheroClave());
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[2].Texto(), kClaveComunicacionIlegible);
}

TEST_F(FaseDescargaEmulador, TheClockDriftIsKeptAtEachDownload) {
    anviz::TOpcionesEmulador o;
    o.generar = 1;
    o.fallos.desfaseReloj = -300;
    anviz::TEmuladorEnHilo emulador(o);
    Apuntar(*emulador);
    EXPECT_FALSE(LeerDerivaReloj(e.dm(), t1).has_value());
    e.reloj.ahora = TFechaHora::Ahora();
    EjecutarFaseDescarga(e.ctx);
    const auto deriva = LeerDerivaReloj(e.dm(), t1);
    ASSERT_TRUE(deriva.has_value());
    EXPECT_NEAR(static_cast<double>(*deriva), -300.0, 2.0);
    EXPECT_EQ(UmbralDerivaReloj(e.dm()), 120);
}

TEST_F(FaseDescargaEmulador, AFailedCommitKeepsEveryMarkAndIsRecordedOnTheRow) {
    // The store refuses to commit any transaction that leaves punches in it.
    EjecutarSQL(e.dm(), "create exception E_SIN_COMMIT 'commit refused'");
    NegarConfirmaciones(e.dm());
    anviz::TEmuladorEnHilo emulador(test::OpcionesEmulador(40));
    Apuntar(*emulador);
    const std::string error = DescargaFallida();
    EXPECT_EQ(error.rfind(std::string(kErrorGuardarDescarga) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("commit refused"), std::string::npos) << error;
    EXPECT_EQ(Marcajes(), 0);
    EXPECT_EQ(Nuevos(*emulador), 40u);

    EjecutarSQL(e.dm(), "drop trigger T_SIN_COMMIT");
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 40);
    EXPECT_EQ(Marcajes(), 40);
    EXPECT_EQ(Nuevos(*emulador), 0u);
}

TEST_F(FaseDescargaEmulador, AStopRequestCancelsTheDownloadAndClearsNothing) {
    anviz::TEmuladorEnHilo emulador(test::OpcionesEmulador(60));
    Apuntar(*emulador);
    int consultas = 0;
    e.ctx.parada = [&] { return ++consultas > 30; }; // asked for in the middle of the records
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), -1);
    EXPECT_EQ(Resultado(t1)[2].Texto(), kDescargaCancelada);
    EXPECT_GT(Marcajes(), 0);
    EXPECT_LT(Marcajes(), 60);
    EXPECT_EQ(Nuevos(*emulador), 60u);
}

// The fixture's chunks are of one page, so the next page is read while the current one is stored
// and each fault lands with a page in flight: what the terminal delivered ahead and was never stored must
// keep its mark, and a clean download afterwards stores every record exactly once.
TEST_F(FaseDescargaEmulador, AFaultWithAPageReadAheadLosesNoMarkAndClearsNothing) {
    struct TCaso {
        const char* nombre;
        void (*fallo)(anviz::TFallosEmulador&);
        // Set up on the store before the download; the text the row must begin with.
        std::function<void(test::TEntornoSincronizacion&)> almacen;
        const char* error;
    };
    int consultas = 0;
    const TCaso casos[] = {
        {"the terminal ends early",
         [](anviz::TFallosEmulador& f) { f.finTrasPaginas = 3; },
         {},
         "Descarga incompleta: recibidos 75 de 200 marcajes"},
        {"the link drops",
         [](anviz::TFallosEmulador& f) { f.cortarTrasRegistros = 110; },
         {},
         "Descarga incompleta: recibidos "},
        {"cancelled mid-download", [](anviz::TFallosEmulador&) {},
         [&](test::TEntornoSincronizacion& e) { e.ctx.parada = [&] { return ++consultas > 60; }; },
         kDescargaCancelada},
        {"the commit fails", [](anviz::TFallosEmulador&) {},
         [](test::TEntornoSincronizacion& e) { NegarConfirmaciones(e.dm()); }, kErrorGuardarDescarga},
        {"the store refuses a record", [](anviz::TFallosEmulador&) {},
         [](test::TEntornoSincronizacion& e) { RechazarPersona105(e.dm(), "E_SIN_COMMIT"); },
         "No se pudieron guardar "},
    };
    EjecutarSQL(e.dm(), "create exception E_SIN_COMMIT 'refused'");
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EjecutarSQL(e.dm(), "delete from MARCAJES");
        anviz::TOpcionesEmulador o;
        o.generar = 200;
        o.ficheroEstado = (carpeta / (std::string(c.nombre) + ".txt")).string();
        c.fallo(o.fallos);
        {
            anviz::TEmuladorEnHilo emulador(o);
            Apuntar(*emulador);
            consultas = 0;
            if (c.almacen) c.almacen(e);
            EjecutarFaseDescarga(e.ctx);
            e.ctx.parada = {};
            EXPECT_EQ(Resultado(t1)[1].Entero(), -1);
            const std::string error = Resultado(t1)[2].Texto();
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_EQ(Nuevos(*emulador), 200u);
            EXPECT_LT(Marcajes(), 200);
        }
        for (const char* disparador : {"T_SIN_COMMIT", "T_RECHAZO"})
            if (e.dm().ContarRegistros("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = '" +
                                       std::string(disparador) + "'"))
                EjecutarSQL(e.dm(), "drop trigger " + std::string(disparador));

        // The same terminal without the fault: everything comes, once, and every mark is cleared.
        anviz::TOpcionesEmulador limpio;
        limpio.ficheroEstado = o.ficheroEstado;
        anviz::TEmuladorEnHilo emulador(limpio);
        Apuntar(*emulador);
        EjecutarFaseDescarga(e.ctx);
        EXPECT_TRUE(Resultado(t1)[2].Texto().empty()) << Resultado(t1)[2].Texto();
        EXPECT_EQ(Marcajes(), 200);
        EXPECT_EQ(
            e.dm().ContarRegistros("select count(*) from (select PERSON_ID, FECHA_HORA, "
                                   "TIPO_INCIDENCIA from MARCAJES group by 1, 2, 3 having count(*) > 1)"),
            0);
        EXPECT_EQ(Nuevos(*emulador), 0u);
    }
}

// The store fails while the next page is being read: the error
// escapes only after that page was waited for and released and the terminal disconnected, and
// nothing is cleared.
TEST_F(FaseDescargaEmulador, AStoreFailureWithAPageInFlightEscapesAfterTheDisconnect) {
    anviz::TEmuladorEnHilo emulador(test::OpcionesEmulador(100));
    Apuntar(*emulador);
    int consultas = 0;
    e.ctx.parada = [&] {
        // Before the first record: the first page is in hand, the second asked for.
        if (++consultas == 2) e.dm().Desconectar();
        return false;
    };
    EXPECT_THROW(EjecutarFaseDescarga(e.ctx), TErrorBD);
    e.ctx.parada = {};
    EXPECT_EQ(Nuevos(*emulador), 100u);
    // The terminal was let go: the same process downloads from it at once.
    e.bd.ConectarYAbrir();
    e.dm().tbTerminales.Refrescar();
    e.dm().tbTerminales.Localizar(t1);
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 100);
    EXPECT_EQ(Marcajes(), 100);
    EXPECT_EQ(Nuevos(*emulador), 0u);
}
