// The terminal rows' status texts, pending and refused counts and grid images.
#include "BaseDatosPrueba.h"
#include "CamposEstado.h"
#include "ConteoMarcajes.h"
#include "ErrorBD.h"
#include "General.h"
#include "MarcajesEnvio.h"
#include "RepositorioMarcajes.h"
#include "RepositorioTerminales.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace vts;

// Fixture over a fresh test database opened in SetUp. Terminal adds a terminal row, sets its
// columns and leaves the main terminal cursor on it, so Campo and Imagen read the calculated
// fields of that row.
class CamposEstado : public ::testing::Test {
  protected:
    void SetUp() override { bd.ConectarYAbrir(); }
    // Sets columns of the terminal row by SQL (values as SQL text) and re-reads the cursor.
    int32_t Terminal(const std::string& asignaciones) {
        // The counter gives each row a distinct name within a test: T1, T2 and so on.
        int32_t id = bd.CrearTerminal("T" + std::to_string(++n_));
        if (!asignaciones.empty())
            EjecutarSQL(dm, "update TERMINALES set " + asignaciones + " where ID = " + std::to_string(id));
        // The cursor does not see the update until it is read again, and Localizar afterwards puts
        // it back on this row.
        dm.tbTerminales.Refrescar();
        dm.tbTerminales.Localizar(id);
        return id;
    }
    std::string Campo(const char* c) { return dm.tbTerminales.Campo(c).Texto(); }
    // Empty text stands for a cell with no image, as the cases below expect.
    std::string Imagen(const char* c) { return TextoImagen(ImagenCelda(dm.tbTerminales, c)); }
    test::TBaseDatosPrueba bd;
    TdmPrincipal& dm = bd.dm();
    int n_ = 0;
};

TEST_F(CamposEstado, StatusTextsAndImagesByRow) {
    struct TCaso {
        std::string asignaciones, descarga, envio, imgDescarga, imgEnvio;
    };
    // With no download date, both texts are empty and there is no image. A count of -1 reads
    // "(ERROR)" with the ERROR image. A midnight time is left out: "14/12/2020 (0)". A null count
    // shows "()" with OK. The send date is written without leading zeros ("2/1/2021 9:05:00"). Any
    // non-empty error message gives ERROR, and an empty one gives OK.
    const TCaso casos[] = {
        {"", "", "", "", ""},
        {"FECHA_HORA_ULTIMA_DESCARGA = '12/14/2020 15:35:12', NUM_MARCAJES_ULTIMA_DESCARGA = 37",
         "14/12/2020 15:35:12 (37)", "", "OK", ""},
        {"FECHA_HORA_ULTIMA_DESCARGA = '12/14/2020 15:35:12', NUM_MARCAJES_ULTIMA_DESCARGA = -1",
         "14/12/2020 15:35:12 (ERROR)", "", "ERROR", ""},
        {"FECHA_HORA_ULTIMA_DESCARGA = '12/14/2020 00:00:00', NUM_MARCAJES_ULTIMA_DESCARGA = 0",
         "14/12/2020 (0)", "", "OK", ""},
        {"FECHA_HORA_ULTIMA_DESCARGA = '12/14/2020 10:00:00'", "14/12/2020 10:00:00 ()", "", "OK", ""},
        {"FECHA_HORA_ULTIMO_ENVIO = '01/02/2021 09:05:00', NUM_MARCAJES_ULTIMO_ENVIO = 5, "
         "MENSAJE_ERROR_ULTIMO_ENVIO = 'Error connecting VelTiempo'",
         "", "2/1/2021 9:05:00 (5)", "", "ERROR"},
        {"FECHA_HORA_ULTIMO_ENVIO = '01/02/2021 19:05:00', NUM_MARCAJES_ULTIMO_ENVIO = 100, "
         "MENSAJE_ERROR_ULTIMO_ENVIO = ''",
         "", "2/1/2021 19:05:00 (100)", "", "OK"},
    };
    // Each case gets a new row, so columns set by earlier cases never carry over.
    for (const auto& c : casos) {
        Terminal(c.asignaciones);
        EXPECT_EQ(Campo("CESTADO_ULTIMA_DESCARGA"), c.descarga) << c.asignaciones;
        EXPECT_EQ(Campo("CESTADO_ULTIMO_ENVIO"), c.envio) << c.asignaciones;
        EXPECT_EQ(Imagen("CIMG_ESTADO_ULTIMA_DESCARGA"), c.imgDescarga) << c.asignaciones;
        // A lower-case field name must find the same field as the upper-case one.
        EXPECT_EQ(Imagen("cimg_estado_ultimo_envio"), c.imgEnvio) << c.asignaciones;
    }
}

TEST_F(CamposEstado, ConfigurationImage) {
    struct TCaso {
        std::string asignaciones, imagen;
    };
    // Only ACTIVO = 'S' gives "Activo", even with a null connection type, while 's' does not.
    // 'usb' in lower case is not a known type, and IP without an address is missing configuration.
    // So is an empty ID_TERMINAL or a null TIPO_TERMINAL.
    const TCaso casos[] = {
        {"ACTIVO = 'S', TIPO_CONEXION = null", "Activo"},
        {"ACTIVO = 's', TIPO_CONEXION = 'USB'", "No Activo"},
        {"TIPO_CONEXION = 'USB'", "No Activo"},
        {"TIPO_CONEXION = 'usb'", "Falta configuración"},
        {"TIPO_CONEXION = 'IP'", "Falta configuración"},
        {"TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '10.0.0.5'", "No Activo"},
        {"TIPO_CONEXION = 'COM', DIRECCION_CONEXION = 'COM3'", "No Activo"},
        {"TIPO_CONEXION = 'COM', DIRECCION_CONEXION = 'COM3', ID_TERMINAL = ''", "Falta configuración"},
        {"TIPO_CONEXION = 'USB', TIPO_TERMINAL = null", "Falta configuración"},
    };
    for (const auto& c : casos) {
        Terminal(c.asignaciones);
        EXPECT_EQ(Imagen("CESTADO"), c.imagen) << c.asignaciones;
        EXPECT_EQ(Imagen("DESCRIPCION"), "") << c.asignaciones;
    }
}

TEST_F(CamposEstado, PendingCountFollowsThePunchesOfTheRowOnly) {
    int32_t a = Terminal("");
    int32_t b = Terminal("");
    // A punch is pending while FECHA_HORA_ENVIADO is null. Here a has 1 and 2 pending and 3 sent,
    // so a counts 2; b has 4, so b counts 1.
    auto punch = [&](int id, int32_t t, const char* enviado) {
        EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA_ENVIADO) values (" +
                            std::to_string(id) + ", " + std::to_string(t) + ", '" + std::to_string(id) +
                            "', " + enviado + ")");
    };
    punch(1, a, "null");
    punch(2, a, "null");
    punch(3, a, "'01/01/2024 10:00:00'");
    punch(4, b, "null");
    dm.tbTerminales.Refrescar();
    dm.tbTerminales.Localizar(a);
    EXPECT_EQ(dm.tbTerminales.Campo("CPTES_ENVIAR").Entero(), 2);
    // Marking punches for resending raises the count at the next refresh.
    EjecutarSQL(dm, "update MARCAJES set FECHA_HORA_ENVIADO = null where ID = 3");
    // The count is worked out when the cursor is read, so the field keeps 2 until the refresh.
    EXPECT_EQ(dm.tbTerminales.Campo("CPTES_ENVIAR").Entero(), 2);
    dm.tbTerminales.Refrescar();
    EXPECT_EQ(dm.tbTerminales.Campo("CPTES_ENVIAR").Entero(), 3);
    // The refresh above computed every row, so moving to b needs no new refresh.
    dm.tbTerminales.Localizar(b);
    EXPECT_EQ(dm.tbTerminales.Campo("CPTES_ENVIAR").Entero(), 1);
}

TEST_F(CamposEstado, AnEmptyTableGetsNoImage) {
    // No row was created, so the cursor is empty and no cell has an image.
    EXPECT_EQ(Imagen("CESTADO"), "");
    EXPECT_EQ(Imagen("CIMG_ESTADO_ULTIMA_DESCARGA"), "");
}

// The refused counts the status fields show, against a count of the punches themselves, through
// every way a punch's state changes.
class ConteoRechazos : public CamposEstado {
  protected:
    // Refused punches (sent, message other than 'OK') of every terminal row, counted in MARCAJES.
    std::map<int64_t, int64_t> Contados() {
        // The reference count, taken straight from MARCAJES. The correlated subquery gives every
        // terminal an entry, including those at zero. A null message makes the comparison unknown,
        // so a punch sent with no message is not counted.
        std::map<int64_t, int64_t> r;
        TConsulta q(dm);
        q.SQL("select T.ID, (select count(*) from MARCAJES M where M.ID_TERMINAL = T.ID and "
              "M.FECHA_HORA_ENVIADO is not null and M.MENSAJE_ERROR_ENVIO <> 'OK') from TERMINALES T");
        for (q.Abrir(); !q.Eof(); q.Siguiente())
            r[q.Fila().at(0).Entero()] = q.Fila().at(1).Entero();
        q.Cerrar();
        return r;
    }
    // The count under test, as ContarMarcajesPorTerminal returns it.
    std::map<int64_t, int64_t> Leidos() {
        std::map<int64_t, int64_t> r;
        for (const auto& [id, c] : ContarMarcajesPorTerminal(dm))
            r[id] = c.rechazados;
        return r;
    }
    void Insertar(int id, int32_t terminal, const std::string& enviado = "null",
                  const std::string& mensaje = "null") {
        // The null defaults insert a punch that is unsent and has no message.
        EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA_ENVIADO, "
                        "MENSAJE_ERROR_ENVIO) values (" +
                            std::to_string(id) + ", " + std::to_string(terminal) + ", '" +
                            std::to_string(id) + "', " + enviado + ", " + mensaje + ")");
    }
    // The marks are written through the given connection, so a second connection can write
    // verdicts too. All of them share one send time.
    void Veredictos(TdmPrincipal& conexion, const std::vector<std::pair<int64_t, std::string>>& v) {
        std::vector<TMarcaEnvio> marcas;
        for (const auto& [id, mensaje] : v)
            marcas.push_back({id, TFechaHora::De(2024, 1, 1, 10), mensaje});
        MarcarEnviados(conexion, marcas, EConfirmacion::Completa);
    }
    // Counts CONTEO_RECHAZOS rows for the terminal, not the refused total: three verdicts leave
    // three rows until a fold merges them.
    int64_t Filas(int32_t terminal) {
        return std::stoll(ConsultarValor(dm, "select count(*) from CONTEO_RECHAZOS where ID_TERMINAL = " +
                                                 std::to_string(terminal)));
    }
};

TEST_F(ConteoRechazos, FollowVerdictsResendsMovesAndDeletes) {
    const int32_t a = Terminal(""), b = Terminal("");
    for (int id = 1; id <= 6; ++id)
        Insertar(id, a);
    for (int id = 7; id <= 9; ++id)
        Insertar(id, b);
    // Stored already answered, as the operator's SQL may: refused, OK, sent without a message.
    Insertar(10, b, "'01/01/2024 10:00:00'", "'Persona no encontrada'");
    Insertar(11, b, "'01/01/2024 10:00:00'", "'OK'");
    Insertar(12, b, "'01/01/2024 10:00:00'");
    // In b, only 10 counts: 11 carries 'OK' and 12 has a null message.
    EXPECT_EQ(Leidos(), (std::map<int64_t, int64_t>{{a, 0}, {b, 1}}));

    struct TPaso {
        const char* que;
        std::function<void()> hacer;
    };
    // Traced totals (a, b): verdicts give (2, 2): 2, 3 and 7. Replacements give (2, 3). The resend
    // clears 1 and 3, giving (0, 3). Refused again gives (2, 3). The move gives (1, 4). The
    // deletes give (1, 1).
    const TPaso pasos[] = {
        {"verdicts, OK and refused (an empty message is no OK)",
         [&] {
             Veredictos(dm, {{1, "OK"}, {2, "Persona no encontrada"}, {3, ""}, {7, "Código erróneo"}});
         }},
        {"verdicts replaced: refused to OK, OK to refused, refused to another refusal",
         [&] {
             Veredictos(dm, {{2, "OK"}, {1, "Otra causa"}, {3, "Rechazado"}, {11, "Rechazado"}});
         }},
        {"the refused punches of a marked for resending",
         [&] {
             TFiltroMarcajes f;
             f.idTerminal = a;
             f.estado = EEstadoEnvio::Error;
             MarcarPendientes(dm, f);
         }},
        {"refused again",
         [&] {
             Veredictos(dm, {{1, "Sigue rechazado"}, {4, "Otro"}});
         }},
        {"a refused punch moved to the other terminal",
         [&] {
             EjecutarSQL(dm, "update MARCAJES set ID_TERMINAL = " + std::to_string(b) + " where ID = 1");
         }},
        {"punches deleted", [&] { EjecutarSQL(dm, "delete from MARCAJES where ID in (7, 10, 11, 5)"); }},
        {"a fold", [&] { EXPECT_GT(ConsolidarConteoRechazos(dm), 0); }},
        {"a second fold changes nothing", [&] { EXPECT_EQ(ConsolidarConteoRechazos(dm), 0); }},
    };
    for (const auto& p : pasos) {
        p.hacer();
        EXPECT_EQ(Leidos(), Contados()) << p.que;
    }
    EXPECT_EQ(Leidos(), (std::map<int64_t, int64_t>{{a, 1}, {b, 1}}));
    EXPECT_EQ(Filas(a), 1);
    EXPECT_EQ(Filas(b), 1);

    // A deleted terminal takes its count along; its punches stay, and a later change of theirs
    // leaves a row that the next fold drops.
    BorrarTerminal(dm, b);
    // b's punches 1, 8, 9 and 12 remain in MARCAJES without a terminal row, and Contados no longer
    // lists b.
    EXPECT_EQ(Filas(b), 0);
    EXPECT_EQ(Leidos(), Contados());
    // The verdict leaves b a row again, which the fold then drops and reports as 1.
    Veredictos(dm, {{8, "Rechazado"}});
    EXPECT_EQ(Filas(b), 1);
    EXPECT_EQ(ConsolidarConteoRechazos(dm), 1);
    EXPECT_EQ(Filas(b), 0);
    EXPECT_EQ(Leidos(), (std::map<int64_t, int64_t>{{a, 1}}));
}

TEST_F(ConteoRechazos, AFoldKeepsTheChangesAnotherConnectionWritesMeanwhile) {
    const int32_t t = Terminal("");
    for (int id = 1; id <= 5; ++id)
        Insertar(id, t);
    Veredictos(dm, {{1, "Rechazado"}, {2, "Rechazado"}, {3, "Rechazado"}});
    ASSERT_EQ(Filas(t), 3);

    TdmPrincipal otra;
    otra.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    {
        // A verdict and a resend written, not committed yet, while the fold runs and commits.
        TTransaccion sinConfirmar(otra);
        // One change adds 1 (punch 4 refused) and one subtracts 1 (punch 1 resent). Neither is
        // visible to dm's fold, which merges only the three committed rows and reports 2.
        Veredictos(otra, {{4, "Rechazado"}});
        EjecutarSQL(otra, "update MARCAJES set FECHA_HORA_ENVIADO = null where ID = 1");
        EXPECT_EQ(ConsolidarConteoRechazos(dm), 2);
        EXPECT_EQ(Leidos()[t], 3);
        sinConfirmar.Confirmar();
    }
    dm.ConfirmarEscritura();   // this connection's next read sees what the other committed
    EXPECT_EQ(Leidos()[t], 3); // and its +1 and -1
    EXPECT_EQ(Leidos(), Contados());
    // The folded row plus the other connection's +1 and -1 rows: three in all, with a total of 3.
    EXPECT_EQ(Filas(t), 3);

    // Committed by the other connection after the snapshot the fold works in was taken (this
    // connection's read took it): the fold neither sums nor deletes that row.
    dm.ConfirmarEscritura();
    ASSERT_EQ(Filas(t), 3);
    // This row is committed after dm's snapshot. The fold merges the three rows it sees and
    // reports 2, and the new row remains: 2 rows, totalling 3 + 1 = 4.
    Veredictos(otra, {{5, "Rechazado"}});
    EXPECT_EQ(ConsolidarConteoRechazos(dm), 2);
    EXPECT_EQ(Filas(t), 2);
    EXPECT_EQ(Leidos()[t], 4);
    EXPECT_EQ(Leidos(), Contados());
    {
        TTransaccion unidad(dm);
        EXPECT_THROW((void)ConsolidarConteoRechazos(dm), TErrorBD); // only in a transaction of its own
    }
    otra.Desconectar();
}
