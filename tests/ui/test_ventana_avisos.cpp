// Failures that show: the grid's tooltips and refused counts, the kinds of connection failure in
// the operator's words, the notification-area icon's error state and one notification per new
// failure, against emulated terminals and the service simulator; Qt's standard texts in Spanish.
#include "AjustesTerminal.h"
#include "Bandeja.h"
#include "ConexionTerminal.h"
#include "Diagnostico.h"
#include "EmuladorAnviz.h"
#include "ErrorBD.h"
#include "FallosOperador.h"
#include "General.h"
#include "ModeloTerminales.h"
#include "MotorEmbebido.h"
#include "ProteccionSecretos.h"
#include "PruebaDialogos.h"
#include "PruebaVentana.h"
#include "Simulador.h"
#include "TestSupport.h"
#include "XML.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTranslator>

#include <algorithm>

using namespace vts;

namespace {

class VentanaAvisos : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ConfigurarDriverVentana();
        sim::TConfigSimulador config;
        config.terminales = {{"T-ENT", "Entrada"}, {"T-ALM", "Almacén"}};
        servicio = test::IniciarServicioVentana(v, config);
    }
    int32_t Terminal(const std::string& codigo, int id, const std::string& direccion) {
        return v.bd.CrearTerminalIP(codigo, id, direccion);
    }
    void Direccion(int32_t fila, int id, const std::string& direccion) {
        EjecutarSQL(v.bd.dm(), "update TERMINALES set ID_TERMINAL = '" + std::to_string(id) +
                                   "', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = '" + direccion +
                                   "' where ID = " + std::to_string(fila));
    }
    void Crear() {
        v.bd.dm().tbTerminales.Refrescar();
        v.Crear();
        v.frm->FormCreate();
        // The day's version check runs first on the run object's worker.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !v.frm->Sincronizando(); }, 30000));
    }
    void Sincronizar() {
        v.Control("bSincronizar").click();
        ASSERT_TRUE(v.EsperarFinEjecucion());
    }
    QVariant Dato(int32_t id, int columna, int rol) {
        auto& m = v.frm->Modelo();
        return m.index(m.FilaDeId(id), columna).data(rol);
    }
    QString Aviso(int32_t id, int columna) { return Dato(id, columna, Qt::ToolTipRole).toString(); }
    static std::string Direccion(int puerto) { return test::DireccionLocal(puerto); }

    test::TVentanaPrueba v{false};
    std::unique_ptr<sim::TSimuladorVelTiempo> servicio;
};

} // namespace

TEST_F(VentanaAvisos, EachKindOfConnectionFailureReadsApartInTheGridsTooltips) {
    anviz::TEmuladorEnHilo bueno{test::Emulador(1, 3)};
    auto conClave = test::Emulador(2, 0);
    conClave.fallos.usuario = "admin";
    conClave.fallos.clave = "buena";
    anviz::TEmuladorEnHilo protegido{conClave};
    test::TPuertoSinEscucha sinEscucha;
    const int32_t correcto = Terminal("T-ENT", 1, Direccion(bueno->Puerto()));
    const int32_t rechazado = Terminal("T-RECH", 3, Direccion(sinEscucha.Numero()));
    const int32_t desconocido = Terminal("T-HOST", 4, "no-such-host.invalid");
    const int32_t clave = Terminal("T-CLAVE", 2, Direccion(protegido->Puerto()));
    GuardarCredencialTerminal(v.bd.dm(), clave, {"admin", "mala"});
    Crear();
    Sincronizar();

    const struct {
        int32_t id;
        std::string error;
    } casos[] = {
        {rechazado, "ERROR AL CONECTAR A LA IP " + Direccion(sinEscucha.Numero()) + " (conexión rechazada)"},
        {desconocido, "ERROR AL CONECTAR A LA IP no-such-host.invalid (nombre de equipo desconocido)"},
        {clave, kClaveComunicacionRechazada},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(
            ConsultarValor(v.bd.dm(), "select MENSAJE_ERROR_ULTIMA_DESCARGA from TERMINALES where ID = " +
                                          std::to_string(c.id)),
            c.error);
        // The status picture's tooltip is the stored error; the status text's adds it to the text.
        EXPECT_EQ(Aviso(c.id, TModeloTerminales::ColImgDescarga).toStdString(), c.error);
        EXPECT_TRUE(
            Aviso(c.id, TModeloTerminales::ColEstadoDescarga).endsWith(QString::fromStdString(c.error)))
            << Aviso(c.id, TModeloTerminales::ColEstadoDescarga).toStdString();
    }
    EXPECT_EQ(Aviso(correcto, TModeloTerminales::ColImgDescarga), QString());
    // The last download's cell tells when the terminal was last reached: the reached one by the
    // record the CLI's `status` reads, the others that they never were.
    const auto contacto = UltimoContactoCorrecto(v.bd.dm(), correcto);
    ASSERT_TRUE(contacto);
    EXPECT_TRUE(Aviso(correcto, TModeloTerminales::ColEstadoDescarga)
                    .endsWith(QStringLiteral("\nÚltimo contacto correcto: ") +
                              QString::fromStdString(TextoFechaHora(TValor(*contacto), LocaleOperador()))))
        << Aviso(correcto, TModeloTerminales::ColEstadoDescarga).toStdString();
    for (int32_t id : {rechazado, desconocido, clave})
        EXPECT_TRUE(Aviso(id, TModeloTerminales::ColEstadoDescarga)
                        .contains(QStringLiteral("Sin contacto correcto registrado")))
            << Aviso(id, TModeloTerminales::ColEstadoDescarga).toStdString();
    EXPECT_EQ(Aviso(correcto, TModeloTerminales::ColEstado), QStringLiteral("Activo"));
    EXPECT_TRUE(Aviso(correcto, TModeloTerminales::ColPtesEnviar)
                    .startsWith(QStringLiteral("Marcajes pendientes de enviar: 0")));
}

TEST_F(VentanaAvisos, RefusedPunchesShowInThePendingCellWithTheirCount) {
    anviz::TEmuladorEnHilo emulador{test::Emulador(1, 0)};
    const int32_t t = Terminal("T-ENT", 1, Direccion(emulador->Puerto()));
    const int32_t otro = Terminal("T-ALM", 2, Direccion(emulador->Puerto()));
    auto marcaje = [&](int id, int32_t terminal, const char* enviado, const char* mensaje) {
        EjecutarSQL(v.bd.dm(),
                    "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, FECHA_HORA_ENVIADO, "
                    "MENSAJE_ERROR_ENVIO) values (" +
                        std::to_string(id) + ", " + std::to_string(terminal) + ", '" + std::to_string(id) +
                        "', '01/05/2026 10:00:00', " + enviado + ", " + mensaje + ")");
    };
    marcaje(1, t, "'01/05/2026 10:01:00'", "'PERSONA NO EXISTE'");
    marcaje(2, t, "'01/05/2026 10:01:00'", "'PERSONA NO EXISTE'");
    marcaje(3, t, "'01/05/2026 10:01:00'", "'OK'");
    marcaje(4, t, "null", "'PERSONA NO EXISTE'");   // marked for resending: pending only
    marcaje(5, t, "'01/05/2026 10:01:00'", "null"); // neither accepted nor refused
    marcaje(6, otro, "null", "null");
    Crear();

    auto& m = v.frm->Modelo();
    const auto rechazados = [&](int32_t id) {
        return Dato(id, TModeloTerminales::ColPtesEnviar, TModeloTerminales::RolRechazados).toLongLong();
    };
    EXPECT_EQ(Dato(t, TModeloTerminales::ColPtesEnviar, Qt::DisplayRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(rechazados(t), 2);
    EXPECT_EQ(Aviso(t, TModeloTerminales::ColPtesEnviar),
              QStringLiteral("Marcajes pendientes de enviar: 1\nMarcajes rechazados por VelTiempo: 2 (Buscar "
                             "marcajes, estado Error)"));
    EXPECT_EQ(Dato(otro, TModeloTerminales::ColPtesEnviar, Qt::DisplayRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(rechazados(otro), 0);
    // Only the pending cell carries the count.
    EXPECT_FALSE(m.index(m.FilaDeId(t), TModeloTerminales::ColEstadoEnvio)
                     .data(TModeloTerminales::RolRechazados)
                     .isValid());
}

TEST_F(VentanaAvisos, TheTrayTurnsToErrorNamingTheTerminalAndNotifiesOncePerNewFailure) {
    anviz::TEmuladorEnHilo emulador{test::Emulador(1, 2)};
    test::TPuertoSinEscucha sinEscucha;
    const int32_t entrada = Terminal("T-ENT", 1, Direccion(emulador->Puerto()));
    const int32_t almacen = Terminal("T-ALM", 1, Direccion(emulador->Puerto()));
    Crear();
    auto& avisos = v.frm->AvisosBandeja();
    QSignalSpy notificaciones(&avisos, &ui::TAvisosBandeja::Notificado);
    EXPECT_FALSE(avisos.EnError());
    Sincronizar();
    EXPECT_FALSE(avisos.EnError());
    EXPECT_EQ(v.frm->Bandeja().toolTip(), QStringLiteral("VelTiempoSync"));
    EXPECT_EQ(notificaciones.count(), 0);

    // The store's terminal breaks: the icon turns, one notification names it.
    Direccion(almacen, 1, Direccion(sinEscucha.Numero()));
    Sincronizar();
    EXPECT_TRUE(avisos.EnError());
    EXPECT_TRUE(v.frm->Bandeja().toolTip().contains(QStringLiteral("T-ALM")));
    EXPECT_FALSE(v.frm->Bandeja().toolTip().contains(QStringLiteral("T-ENT")));
    ASSERT_EQ(notificaciones.count(), 1);
    EXPECT_TRUE(notificaciones[0][1].toString().contains(QStringLiteral("T-ALM")));
    // Still broken at the next run: nothing new to say.
    Sincronizar();
    EXPECT_TRUE(avisos.EnError());
    EXPECT_EQ(notificaciones.count(), 1);
    // A second terminal failing is a new failure; the first is not named again.
    Direccion(entrada, 1, Direccion(sinEscucha.Numero()));
    Sincronizar();
    ASSERT_EQ(notificaciones.count(), 2);
    EXPECT_TRUE(notificaciones[1][1].toString().contains(QStringLiteral("T-ENT")));
    EXPECT_FALSE(notificaciones[1][1].toString().contains(QStringLiteral("T-ALM")));
    // Repaired: the normal picture, no notification; failing again later is new again.
    Direccion(entrada, 1, Direccion(emulador->Puerto()));
    Direccion(almacen, 1, Direccion(emulador->Puerto()));
    Sincronizar();
    EXPECT_FALSE(avisos.EnError());
    EXPECT_EQ(notificaciones.count(), 2);
    Direccion(almacen, 1, Direccion(sinEscucha.Numero()));
    Sincronizar();
    EXPECT_EQ(notificaciones.count(), 3);
}

TEST(AvisosBandeja, ATerminalNotReachedForThreePeriodsIsAnnouncedOnce) {
    QSystemTrayIcon icono;
    ui::TAvisosBandeja avisos(icono, false);
    QSignalSpy notificaciones(&avisos, &ui::TAvisosBandeja::Notificado);
    auto estado = [](int64_t segundos) {
        TEstadoTerminal t;
        t.id = 5;
        t.codigo = "T-LEJOS";
        t.activo = true;
        t.segundosDesdeContacto = segundos;
        return std::vector<TEstadoTerminal>{t};
    };
    // Period of 10 minutes: 30 minutes without contact is still fine, a second more is not.
    avisos.Actualizar(false, estado(1800), 10);
    EXPECT_FALSE(avisos.EnError());
    avisos.Actualizar(false, estado(1801), 10);
    EXPECT_TRUE(avisos.EnError());
    EXPECT_TRUE(avisos.Aviso().contains(QStringLiteral("T-LEJOS")));
    ASSERT_EQ(notificaciones.count(), 1);
    EXPECT_TRUE(notificaciones[0][1].toString().contains(QStringLiteral("tres periodos")));
    avisos.Actualizar(false, estado(2400), 10);
    EXPECT_EQ(notificaciones.count(), 1);
    // Without a period nothing is late; a run that failed as a whole is announced on its own.
    avisos.Actualizar(false, estado(99999), 0);
    EXPECT_FALSE(avisos.EnError());
    avisos.Actualizar(true, {}, 10);
    EXPECT_TRUE(avisos.EnError());
    EXPECT_EQ(notificaciones.count(), 2);
    avisos.Actualizar(true, {}, 10);
    EXPECT_EQ(notificaciones.count(), 2);
    // At start-up what already fails shows on the icon without a notification.
    ui::TAvisosBandeja inicio(icono, false);
    QSignalSpy alInicio(&inicio, &ui::TAvisosBandeja::Notificado);
    inicio.Actualizar(false, estado(99999), 10, false);
    EXPECT_TRUE(inicio.EnError());
    EXPECT_EQ(alInicio.count(), 0);
}

TEST(TextosEstandar, MessageBoxButtonsAreInTheOperatorsLanguage) {
    // The test program installs the translations as the desktop program does for a Spanish operator.
    QMessageBox caja;
    caja.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
    auto texto = [&](QMessageBox::StandardButton b) {
        return caja.button(b)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(texto(QMessageBox::Ok), QStringLiteral("Aceptar"));
    EXPECT_EQ(texto(QMessageBox::Yes), QStringLiteral("Sí"));
    EXPECT_EQ(texto(QMessageBox::No), QStringLiteral("No"));
}

TEST_F(VentanaAvisos, TheFixedWindowOffersNoMaximiseAndItsStatusColumnsHoldTheirTexts) {
    Crear();
    auto& frm = *v.frm;
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frm.minimumSize(), frm.maximumSize());
    // A date, a time and a five-digit count fit "ULTIMA DESCARGA" and "ULTIMO ENVIO" under the
    // grid's font, and the columns still fit the window.
    auto& rejilla = v.Control<QTableView>("dbgTerminales");
    const int texto = rejilla.fontMetrics().horizontalAdvance(QStringLiteral("16/12/2026 00:45:16 (20000)"));
    int total = rejilla.verticalHeader()->width();
    for (int c = 0; c < TModeloTerminales::NumColumnas; ++c)
        total += rejilla.columnWidth(c);
    for (int c : {TModeloTerminales::ColEstadoDescarga, TModeloTerminales::ColEstadoEnvio})
        EXPECT_GT(rejilla.columnWidth(c), texto) << c;
    EXPECT_LE(total, rejilla.width());
}

// Failures of the libraries that reach a box: the texts written for the operator as they are; the
// engine's and the machinery's English as the operator's words, with the detail in the log only.
TEST(TextosOperador, ALibraryFailureReachesTheBoxInTheOperatorsWordsAndItsDetailTheLog) {
    test::TBaseDatosPrueba bd;
    bd.ConectarYAbrir();
    std::string motor; // a real failure of the engine
    try {
        EjecutarSQL(bd.dm(), "select NADA from TABLA_QUE_NO_EXISTE");
    } catch (const TErrorBD& e) {
        motor = e.what();
    }
    ASSERT_NE(motor.find("TABLA_QUE_NO_EXISTE"), std::string::npos) << motor;
    const std::string detalle = "\nEl detalle está en el registro de VelTiempoSync.";
    const std::string paraOperador = "El fichero de claves /etc/veltiemposync/secretos.key no se puede leer";
    const struct {
        const char* nombre;
        std::function<void()> lanzar;
        std::string texto;
        bool registrado;
    } casos[] = {
        {"the engine's text", [&] { throw TErrorBD(motor); },
         "No se ha podido leer o guardar en la base de datos." + detalle, true},
        {"a row another program holds",
         [] { throw TErrorBD("deadlock; update conflicts with concurrent update"); },
         "Otro programa está cambiando esos mismos datos. Vuelva a intentarlo en unos segundos." + detalle,
         true},
        {"an unreadable answer", [] { throw ws::TErrorXML("XML parse error: unexpected end of document"); },
         "La respuesta del servicio VelTiempo no se puede leer." + detalle, true},
        {"the machinery's English", [] { throw std::runtime_error("value is not a date-time"); },
         "Error inesperado." + detalle, true},
        {"out of memory", [] { throw std::bad_alloc(); },
         "No hay memoria suficiente para terminar la operación." + detalle, true},
        {"a key file", [&] { throw TErrorFicheroClave(paraOperador); }, paraOperador, false},
        {"a store that may not be opened", [&] { throw TErrorMotor(paraOperador); }, paraOperador, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::string registro;
        const auto anterior =
            diag::FijarSumidero([&](diag::ENivel, const std::string& l) { registro += l + "\n"; });
        std::string texto;
        try {
            c.lanzar();
        } catch (const std::exception& e) {
            texto = ui::MensajeFallo(e);
            // A log line holds the detail on one line.
            std::string enUnaLinea = e.what();
            std::replace(enUnaLinea.begin(), enUnaLinea.end(), '\n', ' ');
            if (c.registrado) {
                EXPECT_NE(registro.find(enUnaLinea), std::string::npos) << registro;
            }
        }
        diag::FijarSumidero(anterior);
        EXPECT_EQ(texto, c.texto);
        EXPECT_EQ(registro.empty(), !c.registrado) << registro;
    }
}

// Under an English locale the program's own texts (beyond the product's fixed captions) read
// English: the tray's and the boxes' texts through the built-in translation.
TEST(TextosOperador, UnderAnEnglishLocaleTheProgramsOwnTextsAreEnglish) {
    QTranslator ingles;
    ASSERT_TRUE(ingles.load(QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("VelTiempoSync"),
                            QStringLiteral("_"), QStringLiteral(":/i18n")));
    QCoreApplication::installTranslator(&ingles);
    QSystemTrayIcon icono;
    ui::TAvisosBandeja avisos(icono, false);
    TEstadoTerminal t;
    t.id = 1;
    t.codigo = "T-ENT";
    t.activo = true;
    t.errorUltimoEnvio = "Error connecting VelTiempo (conexión rechazada)";
    QSignalSpy notificaciones(&avisos, &ui::TAvisosBandeja::Notificado);
    avisos.Actualizar(false, {t}, 5);
    const QString tooltip = icono.toolTip();
    const std::string caja = ui::MensajeFallo(std::runtime_error("value is not a date-time"));
    QCoreApplication::removeTranslator(&ingles);

    EXPECT_EQ(tooltip, QStringLiteral("VelTiempoSync: terminals in error:\nT-ENT: Error connecting VelTiempo "
                                      "(conexión rechazada)"));
    ASSERT_EQ(notificaciones.count(), 1);
    EXPECT_EQ(notificaciones[0][0].toString(), QStringLiteral("VelTiempoSync: synchronisation failed"));
    EXPECT_EQ(caja, "Unexpected error.\nThe details are in the VelTiempoSync log.");
}
