// The download phase against the emulator as real terminals behave: nothing new, longer records,
// anomalous and cut-short downloads, a refusing store, a refused commit, the communication password
// and the clock.
#include "AjustesTerminal.h"
#include "FaseDescarga.h"
#include "FaseDescargaPrueba.h"

#include <filesystem>

using namespace vts;
using vts::test::FaseDescargaEmulador;

TEST_F(FaseDescargaEmulador, QuietTerminalsLongerRecordsAndUnreadableOnes) {
    struct Caso {
        const char* nombre;
        int generar;
        std::size_t tamRegistro;
        int32_t cuenta;
        const char* error;
        int32_t guardados;
        size_t nuevosDespues;
    };
    const Caso casos[] = {
        {"nothing new", 0, 14, 0, "", 0, 0},
        {"18-byte records", 30, 18, 30, "", 30, 0},
        {"20-byte records", 30, 20, -1, "formato de registro no soportado (20 bytes)", 0, 30},
    };
    for (const Caso& c : casos) {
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
    struct Caso {
        const char* nombre;
        void (*fallo)(anviz::TFallosEmulador&);
        int32_t cuenta;
        const char* error;
        size_t nuevosDespues;
    };
    const Caso casos[] = {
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
    for (const Caso& c : casos) {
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
    EjecutarSQL(e.dm(), "create trigger T_RECHAZO for MARCAJES before insert as begin "
                        "if (new.PERSON_ID = '105') then exception E_RECHAZO; end");
    anviz::TOpcionesEmulador o;
    o.generar = 40;
    anviz::TEmuladorEnHilo emulador(o);
    Apuntar(*emulador);
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), -1);
    const std::string error = Resultado(t1)[2].Texto();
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
    EjecutarSQL(e.dm(), "create trigger T_SIN_COMMIT active on transaction commit as begin "
                        "if (exists(select 1 from MARCAJES)) then exception E_SIN_COMMIT; end");
    anviz::TOpcionesEmulador o;
    o.generar = 40;
    anviz::TEmuladorEnHilo emulador(o);
    Apuntar(*emulador);
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), -1);
    const std::string error = Resultado(t1)[2].Texto();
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
    anviz::TOpcionesEmulador o;
    o.generar = 60;
    anviz::TEmuladorEnHilo emulador(o);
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
