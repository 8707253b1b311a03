// The download phase: polling rules, outcome on the terminal row, what escapes, and the real driver
// against the emulator over TCP and over a pseudo-terminal.
#include "ErrorBD.h"
#include "FaseDescarga.h"
#include "FaseDescargaPrueba.h"

#include <fstream>

using namespace vts;
using vts::test::FaseDescarga;
using vts::test::FaseDescargaEmulador;
using vts::test::TBibliotecaGuionada;
using vts::test::Trozo;
using vts::test::Vacio;
using TLlamadas = std::vector<std::string>;

namespace {

const TLlamadas kDescargaCompleta{"RegisterNet", "GetClockingNewRecordEx", "ClearClockingRecord",
                                  "Disconnect"};

} // namespace

// Five records arrive: (7,0), (7,1), (8,0), (8,0) again and (4294967295,-1). The count is 5, but
// only three rows are stored: person 7 keeps its first type, and the repeated person 8 record is
// dropped. The sixth scripted answer is never polled because the third empty one ends the
// download.
TEST_F(FaseDescarga, ThirdEmptyAnswerOfTheWholeDownloadEndsItAndEveryRecordCounts) {
    lib.sondeos = {
        Vacio(),
        Trozo(2,
              {{7, 0, "2021-03-05 07:04:09"}, {7, 1, "2021-03-05 07:04:09"}, {8, 0, "2021-03-05 07:04:09"}},
              5),
        Vacio(),
        Trozo(2, {{8, 0, "2021-03-05 07:04:09"}, {4294967295u, -1, "2021-03-05 08:00:00"}}, 5),
        Vacio(),
        Trozo(1, {{9, 0, "2021-03-05 09:00:00"}})}; // never asked for
    EjecutarFaseDescarga(e.ctx, lib);

    EXPECT_EQ(lib.Principales(), kDescargaCompleta);
    EXPECT_EQ(lib.Veces("Progress"), 5);
    EXPECT_TRUE(lib.trozosVivos.empty()); // both chunks released
    EXPECT_EQ(lib.numeros, (std::vector<int32_t>{1, 1, 1}));
    const TFila r = Resultado(t1);
    // The outcome date is the fixture clock's time, not any record's time.
    EXPECT_EQ(FechaHoraISO(r[0].FechaHora()), "2024-05-06 10:20:30");
    EXPECT_EQ(r[1].Entero(), 5); // duplicates included
    EXPECT_TRUE(r[2].Texto().empty());
    EXPECT_EQ(Marcajes("ID_TERMINAL = " + std::to_string(t1)), 3);
    EXPECT_EQ(Marcajes("PERSON_ID = '7' and TIPO_INCIDENCIA = '0'"), 1); // the first type stays
    EXPECT_EQ(Marcajes("PERSON_ID = '4294967295' and TIPO_INCIDENCIA = '-1' and FECHA_HORA_ENVIADO is null"),
              1);
    // The bars follow the records.
    EXPECT_EQ(e.barras.Maximo(EBarra::Descarga), 5);
    EXPECT_EQ(e.barras.Posicion(EBarra::Descarga), 5);

    // A second download of the same records stores nothing new.
    lib.sondeos = {Trozo(1, {{7, 0, "2021-03-05 07:04:09"}, {8, 0, "2021-03-05 07:04:09"}})};
    EjecutarFaseDescarga(e.ctx, lib);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 2);
    EXPECT_EQ(Marcajes(), 3);
}

// Each case scripts the return codes of RegisterNet, the start and the clear, then checks the
// calls made and what the row records.
TEST_F(FaseDescarga, OutcomeOfEachFailure) {
    struct TCaso {
        const char* nombre;
        int32_t registro, inicio, borrado;
        int32_t numero;
        const char* mensaje;
        TLlamadas llamadas;
    };
    const std::string reset = "Error al hacer reset de marcajes nuevos en el terminal";
    const TLlamadas kSinBorrado{"RegisterNet", "GetClockingNewRecordEx", "Disconnect"};
    // RegisterNet -1 gives the refused-connection message and 0 the port message. The count is -1
    // on every failure and 1 only when all goes well. ClearClockingRecord follows only a
    // successful start.
    const TCaso casos[] = {
        {"refused connection", -1, 1, 0, -1, "ERROR AL CONECTAR A LA IP 127.0.0.1:1", {"RegisterNet"}},
        {"port taken",
         0,
         1,
         0,
         -1,
         "ERROR AL CONECTAR A LA IP 127.0.0.1:1. PUEDE HABER OTROS PROGRAMAS USANDO EL PUERTO 5010",
         {"RegisterNet"}},
        // Nothing is cleared after a start that failed.
        {"start refused", 1, 0, 0, -1, "Error al obtener los marcajes del terminal", kSinBorrado},
        {"start and clear refused", 1, 0, -1, -1, "Error al obtener los marcajes del terminal", kSinBorrado},
        {"clear refused", 1, 1, -1, -1, reset.c_str(), kDescargaCompleta},
        {"all well", 1, 1, 0, 1, "", kDescargaCompleta},
    };
    for (const auto& c : casos) {
        TBibliotecaGuionada guion;
        guion.registroNet = c.registro;
        guion.inicioDescarga = c.inicio;
        guion.borrado = c.borrado;
        guion.sondeos = {Trozo(1, {{7, 0, "2021-03-05 07:04:09"}}, 1)};
        e.reloj.ahora = TFechaHora::De(2024, 5, 6, 10, 20, 30);
        EjecutarFaseDescarga(e.ctx, guion);
        EXPECT_EQ(guion.Principales(), c.llamadas) << c.nombre;
        const TFila r = Resultado(t1);
        EXPECT_EQ(FechaHoraISO(r[0].FechaHora()), "2024-05-06 10:20:30") << c.nombre;
        EXPECT_EQ(r[1].Entero(), c.numero) << c.nombre;
        EXPECT_EQ(r[2].Texto(), c.mensaje) << c.nombre;
        // Clears the previous case's outcome date and refreshes the cursor before the next case
        // runs.
        EjecutarSQL(e.dm(), "update TERMINALES set FECHA_HORA_ULTIMA_DESCARGA = null");
        e.dm().tbTerminales.Refrescar();
    }
    // Records received before a refused clear stay stored.
    EXPECT_EQ(Marcajes(), 1);
}

// For these three types the library is never called. The earlier date is kept while the count
// reads 0 and the message reads empty.
TEST_F(FaseDescarga, OtherTerminalTypesAreNotDownloaded) {
    for (const char* tipo : {"", "anviz", "ZK"}) {
        const int32_t t = Terminal(std::string("X") + tipo, "IP", "127.0.0.1:1", tipo);
        EjecutarSQL(e.dm(),
                    "update TERMINALES set FECHA_HORA_ULTIMA_DESCARGA = '01/02/2020 03:04:05', "
                    "NUM_MARCAJES_ULTIMA_DESCARGA = -1, MENSAJE_ERROR_ULTIMA_DESCARGA = 'x' where ID = " +
                        std::to_string(t));
        e.dm().tbTerminales.Refrescar();
        e.dm().tbTerminales.Localizar(t);
        EjecutarFaseDescarga(e.ctx, lib);
        const TFila r = Resultado(t);
        EXPECT_EQ(FechaHoraISO(r[0].FechaHora()), "2020-01-02 03:04:05") << tipo;
        EXPECT_EQ(r[1].Entero(), 0) << tipo;
        EXPECT_TRUE(r[2].Texto().empty()) << tipo;
    }
    EXPECT_TRUE(lib.llamadas.empty());
}

TEST_F(FaseDescarga, KeepsToItsTerminalWhileTheOperatorMoves) {
    TTablaCursor& tb = e.dm().tbTerminales;
    lib.sondeos = {Trozo(2, {{7, 0, "2021-03-05 07:04:09"}}), Trozo(1, {{8, 0, "2021-03-05 07:04:09"}})};
    // Moves the operator's cursor to t2 during each poll. Results must still land on t1, and the
    // cursor ends on t2 in browsing state.
    lib.alSondear = [&] { tb.Localizar(t2); };
    EjecutarFaseDescarga(e.ctx, lib);
    EXPECT_EQ(Marcajes("ID_TERMINAL = " + std::to_string(t1)), 2);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 2);
    EXPECT_TRUE(Resultado(t2)[0].EsNulo());
    EXPECT_EQ(tb.Campo("ID").Entero(), t2); // the operator's row is current again
    EXPECT_EQ(tb.EstadoActual(), TTablaCursor::EEstado::Navegando);
}

// Sixty records in chunks of 25 and 35. A separate attachment counting all 60 at clear time shows
// both chunks were committed before ClearClockingRecord.
TEST_F(FaseDescarga, RecordsAreCommittedBeforeTheMarksAreReset) {
    std::vector<test::TRegistroGuion> registros;
    for (int i = 0; i < 60; ++i)
        registros.push_back({static_cast<uint64_t>(100 + i), 0, "2021-03-05 07:04:09"});
    lib.sondeos = {Trozo(2, {registros.begin(), registros.begin() + 25}),
                   Trozo(2, {registros.begin() + 25, registros.end()})};
    int32_t vistosDesdeFuera = -1;
    lib.alBorrar = [&] {
        // A second attachment sees only committed rows.
        TdmPrincipal otra;
        otra.Conectar({e.bd.RutaBD().string(), "SYSDBA", ""});
        vistosDesdeFuera = otra.ContarRegistros("select count(*) from MARCAJES");
    };
    EjecutarFaseDescarga(e.ctx, lib);
    EXPECT_EQ(vistosDesdeFuera, 60);
}

TEST_F(FaseDescarga, AFailingDuplicateCountEscapesAfterTheDisconnectWithoutReset) {
    lib.sondeos = {Trozo(1, {{7, 0, "2021-03-05 07:04:09"}})};
    // Disconnecting the database mid-poll makes the duplicate count fail. The TErrorBD still
    // escapes only after Disconnect, with no clear, and every chunk is released.
    lib.alSondear = [&] { e.dm().Desconectar(); };
    EXPECT_THROW(EjecutarFaseDescarga(e.ctx, lib), TErrorBD);
    EXPECT_EQ(lib.Principales(), (TLlamadas{"RegisterNet", "GetClockingNewRecordEx", "Disconnect"}));
    EXPECT_TRUE(lib.trozosVivos.empty());
}

TEST_F(FaseDescargaEmulador, StoresOnceAndClearsTheMarksOverTcp) {
    const auto fichero = carpeta / "registros.txt";
    // Four records, two of them person 12 at the same time with different types. That gives a
    // count of 4 and three stored rows, the first type kept.
    std::ofstream(fichero) << "4294967295;0;2026-10-25 21:11:29\n"
                              "1099511627775;1;2024-02-29 23:59:59\n"
                              "12;0;2024-03-01 08:00:00\n"
                              "12;1;2024-03-01 08:00:00\n";
    anviz::TOpcionesEmulador o;
    o.ficheroRegistros = fichero.string();
    anviz::TEmuladorEnHilo emulador(o);
    Apuntar(*emulador);
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 4);
    EXPECT_TRUE(Resultado(t1)[2].Texto().empty());
    EXPECT_EQ(Marcajes(), 3);
    EXPECT_EQ(Marcajes("PERSON_ID = '1099511627775' and FECHA_HORA = '02/29/2024 23:59:59'"), 1);
    EXPECT_EQ(Marcajes("PERSON_ID = '12' and TIPO_INCIDENCIA = '0'"), 1);
    EXPECT_EQ(Nuevos(*emulador), 0u);

    // Nothing is left marked new, so the second download counts 0 and stores nothing.
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 0);
    EXPECT_EQ(Marcajes(), 3);
}

TEST_F(FaseDescargaEmulador, ADroppedLinkKeepsWhatWasStoredAndTheMarks) {
    const std::string estado = (carpeta / "estado.txt").string();
    {
        anviz::TOpcionesEmulador o;
        o.generar = 60;
        // The state file keeps the emulator's marks across the two emulators, so the second one
        // still holds the 60 new records.
        o.ficheroEstado = estado;
        o.fallos.cortarTrasRegistros = 30;
        anviz::TEmuladorEnHilo emulador(o);
        Apuntar(*emulador);
        EjecutarFaseDescarga(e.ctx);
        EXPECT_EQ(Resultado(t1)[1].Entero(), -1);
        // Cut short before the count: nothing is cleared, and the row says how far it came.
        EXPECT_EQ(Resultado(t1)[2].Texto(), "Descarga incompleta: recibidos 50 de 60 marcajes");
        EXPECT_EQ(Marcajes(), 50); // two pages of 25 came before the link dropped
        EXPECT_EQ(Nuevos(*emulador), 60u);
    }
    anviz::TOpcionesEmulador o;
    o.ficheroEstado = estado;
    anviz::TEmuladorEnHilo emulador(o);
    Apuntar(*emulador);
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 60);
    EXPECT_EQ(Marcajes(), 60);
    // Counts person-and-time pairs stored more than once. The 50 rows from the broken download
    // must not be stored again.
    EXPECT_EQ(e.dm().ContarRegistros("select count(*) from (select PERSON_ID, FECHA_HORA from MARCAJES "
                                     "group by PERSON_ID, FECHA_HORA having count(*) > 1)"),
              0);
    EXPECT_EQ(Nuevos(*emulador), 0u);
}

TEST_F(FaseDescargaEmulador, OverAPseudoTerminalNamedByTheImplementersSettings) {
    anviz::TOpcionesEmulador o;
    o.pty = true;
    o.generar = 30;
    anviz::TEmuladorEnHilo emulador(o);
    // COM3 is taken from index 2 of the implementer's port list, here the emulator's
    // pseudo-terminal path.
    ajustes.puertosCOM[2] = emulador->RutaPty();
    ConfigurarDriver(ajustes);
    Apuntar(*emulador, "COM", "COM3");
    EjecutarFaseDescarga(e.ctx);
    EXPECT_EQ(Resultado(t1)[1].Entero(), 30);
    EXPECT_TRUE(Resultado(t1)[2].Texto().empty());
    EXPECT_EQ(Marcajes(), 30);
    EXPECT_EQ(Nuevos(*emulador), 0u);
}
