// The terminal import against the simulator: rows added and counted, the operator's messages, the
// timer paused for the whole import, and every failure.
#include "ImportacionTerminales.h"
#include "Mensajes.h"
#include "OperacionesPrueba.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vts;

namespace {

const std::string kPregunta = "¿Quieres importar los terminales configurados en la web de VelTiempo?";
const std::string kErrorProcesar = "Error al procesar los terminales de VelTiempo";
const std::string kRecordatorio =
    "Debe configurar los terminales y activarlos para que envíen los marcajes a VelTiempo.";
const std::string kSinTerminales = "No hay terminales configurados en VelTiempo. Antes de importarlos, debe "
                                   "configurarlos en la web de VelTiempo.";

std::string Resumen(int nuevos, int existentes) {
    return "La importación de terminales se ha realizado correctamente:\nTerminales nuevos: " +
           std::to_string(nuevos) + "\nTerminales modificados: " + std::to_string(existentes);
}

// Records the calls and how many messages the operator had seen when the timer came back.
class TTemporizadorEspia : public TTemporizable {
  public:
    explicit TTemporizadorEspia(const test::TInteraccionGuionada& ui) : ui_(ui) {}
    void Detener() override { eventos.push_back("detener@" + std::to_string(ui_.mensajes.size())); }
    void Reanudar() override { eventos.push_back("reanudar@" + std::to_string(ui_.mensajes.size())); }
    std::vector<std::string> eventos;

  private:
    const test::TInteraccionGuionada& ui_;
};

class ImportacionTest : public test::TOperacionesPrueba {
  protected:
    void ConTerminales(std::vector<sim::TTerminalSim> terminales) {
        sim::TConfigSimulador c;
        c.empresas = {{"12345", "Ab9x", "ACME"}};
        c.terminales = std::move(terminales);
        Arrancar(c);
    }

    TResultadoImportacion Importar(bool respuesta = true) {
        ui.respuestas.push_back(respuesta);
        return ImportarTerminales(dm, ui, valores, opciones, temporizador);
    }

    // The rows of a select, their values joined by "|".
    std::vector<std::string> Consultar(const std::string& sql) {
        std::vector<std::string> r;
        dm.qMarcajes.SQL(sql);
        for (dm.qMarcajes.Abrir(); !dm.qMarcajes.Eof(); dm.qMarcajes.Siguiente()) {
            std::string s;
            for (const TValor& v : dm.qMarcajes.Fila())
                s += (s.empty() ? "" : "|") + (v.EsNulo() ? "null" : v.Texto());
            r.push_back(s);
        }
        dm.qMarcajes.Cerrar();
        return r;
    }

    // ID|CODE|DESCRIPCION|ACTIVO|TIPO|ID_TERMINAL|TIPO_CONEXION|DIRECCION|ULTIMA_DESCARGA of every row.
    std::vector<std::string> Filas() {
        return Consultar(
            "select ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, trim(ACTIVO), TIPO_TERMINAL, ID_TERMINAL, "
            "TIPO_CONEXION, DIRECCION_CONEXION, FECHA_HORA_ULTIMA_DESCARGA from TERMINALES order by ID");
    }

    TTemporizadorEspia temporizador{ui};
};

TEST_F(ImportacionTest, AnadeLosQueFaltanInactivosYCuentaLosQueYaEstan) {
    const int32_t t1 = bd.CrearTerminal("T1", "S");
    const int32_t local = bd.CrearTerminal("LOCAL", "S"); // not listed by the service: untouched
    ConTerminales({{"T1", "Nombre nuevo", true}, {"T2", "Entrada", true}, {"T3", "Salida", false}});
    dm.tbTerminales.Refrescar();

    const TResultadoImportacion r = Importar();

    EXPECT_EQ(r.estado, TResultadoImportacion::EEstado::Hecha);
    EXPECT_EQ(ui.preguntas, std::vector<std::string>{kPregunta});
    EXPECT_EQ(ui.mensajes, (std::vector<std::string>{Resumen(2, 1), kRecordatorio}));
    EXPECT_EQ(Filas(), (std::vector<std::string>{
                           std::to_string(t1) + "|T1|Terminal T1|S|ANVIZ|0|null|null|null",
                           std::to_string(local) + "|LOCAL|Terminal LOCAL|S|ANVIZ|0|null|null|null",
                           "3|T2|Entrada|N|ANVIZ|0|null|null|null",
                           "4|T3|Salida|N|ANVIZ|0|null|null|null",
                       }));
    // The cursor shows the new rows at once and stands on the last one added.
    EXPECT_EQ(dm.tbTerminales.NumFilas(), 4);
    EXPECT_EQ(dm.tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto(), "T3");
    EXPECT_EQ(temporizador.eventos, (std::vector<std::string>{"detener@0", "reanudar@2"}));
    EXPECT_EQ(PeticionesA("getTerminals.php"), 1u);
    EXPECT_EQ(simulador->Peticiones().at(0).cuerpo, ws::PeticionGetTerminals("12345", "Ab9x"));
}

TEST_F(ImportacionTest, RecuentosSegunLaLista) {
    struct TCaso {
        const char* nombre;
        std::vector<std::string> locales;
        std::vector<sim::TTerminalSim> servicio;
        std::vector<std::string> mensajes;
        std::vector<std::string> codigos; // COD_TERMINAL_VELTIEMPO of every row afterwards, by ID
    };
    const std::vector<TCaso> casos{
        {"todos ya estan", {"A", "B"}, {{"A", "x"}, {"B", "y"}}, {Resumen(0, 2)}, {"A", "B"}},
        {"mismo codigo dos veces", {}, {{"A", "x"}, {"A", "y"}}, {Resumen(1, 1), kRecordatorio}, {"A"}},
        {"lista vacia", {"A"}, {}, {kSinTerminales}, {"A"}},
        {"codigo con comilla",
         {"O'B"},
         {{"O'B", "x"}, {"D'A", "y"}},
         {Resumen(1, 1), kRecordatorio},
         {"O'B", "D'A"}},
    };
    for (const TCaso& c : casos) {
        EjecutarSQL(dm, "delete from TERMINALES");
        for (const auto& codigo : c.locales)
            bd.CrearTerminal(codigo);
        ConTerminales(c.servicio);
        dm.tbTerminales.Refrescar();
        ui.mensajes.clear();

        Importar();

        EXPECT_EQ(ui.mensajes, c.mensajes) << c.nombre;
        EXPECT_EQ(Consultar("select COD_TERMINAL_VELTIEMPO from TERMINALES order by ID"), c.codigos)
            << c.nombre;
    }
}

TEST_F(ImportacionTest, NoEnLaPreguntaNoHaceNada) {
    ConTerminales({{"T1", "Entrada"}});
    EXPECT_EQ(Importar(false).estado, TResultadoImportacion::EEstado::Cancelada);
    EXPECT_TRUE(simulador->Peticiones().empty());
    EXPECT_TRUE(temporizador.eventos.empty());
    EXPECT_TRUE(ui.mensajes.empty());
    EXPECT_TRUE(Filas().empty());
}

TEST_F(ImportacionTest, FallosDelServicio) {
    struct TCaso {
        const char* nombre;
        sim::EFallo fallo;
        std::string mensaje;
    };
    const std::vector<TCaso> casos{
        {"error con mensaje", sim::EFallo::ErrorConMensaje,
         "Ha habido un error al obtener los terminales: Error simulado"},
        {"error sin mensaje", sim::EFallo::ErrorSinMensaje, "Ha habido un error al obtener los terminales: "},
        {"sin resultado", sim::EFallo::SinResultado, kErrorProcesar},
        {"cuerpo que no es XML", sim::EFallo::CuerpoBasura, kErrorProcesar},
        {"estado 500", sim::EFallo::Estado500,
         kErrorProcesar + ".\nEl servicio VelTiempo ha respondido con un error."},
    };
    ConTerminales({{"T1", "Entrada"}});
    for (const TCaso& c : casos) {
        simulador->CambiarConfig([&](sim::TConfigSimulador& s) { s.fallo = c.fallo; });
        ui.mensajes.clear();
        temporizador.eventos.clear();
        EXPECT_EQ(Importar().estado, TResultadoImportacion::EEstado::Fallida) << c.nombre;
        EXPECT_EQ(ui.mensajes, std::vector<std::string>{c.mensaje}) << c.nombre;
        EXPECT_EQ(temporizador.eventos, (std::vector<std::string>{"detener@0", "reanudar@1"})) << c.nombre;
        EXPECT_TRUE(Filas().empty()) << c.nombre;
    }

    // A failed exchange adds what went wrong in the operator's words, after the fixed text.
    simulador->CambiarConfig([&](sim::TConfigSimulador& s) { s.fallo = sim::EFallo::Ninguno; });
    const std::string ca = opciones.ficheroCAExtra;
    opciones.ficheroCAExtra.clear(); // the simulator's certificate is trusted no more
    ui.mensajes.clear();
    EXPECT_EQ(Importar().estado, TResultadoImportacion::EEstado::Fallida);
    EXPECT_EQ(ui.mensajes,
              std::vector<std::string>{kErrorProcesar +
                                       ".\nEl certificado del servicio VelTiempo no es de confianza: la "
                                       "conexión no es segura y no se ha enviado nada."});
    EXPECT_TRUE(Filas().empty());
    opciones.ficheroCAExtra = ca;

    ServicioInalcanzable();
    ui.mensajes.clear();
    temporizador.eventos.clear();
    EXPECT_EQ(Importar().estado, TResultadoImportacion::EEstado::Fallida);
    EXPECT_EQ(ui.mensajes, std::vector<std::string>{kErrorProcesar +
                                                    ".\nEl servidor de VelTiempo ha rechazado la conexión."});
    EXPECT_EQ(temporizador.eventos, (std::vector<std::string>{"detener@0", "reanudar@1"}));
}

// One unit of work: a write refused midway adds none of the list, the first new row included.
TEST_F(ImportacionTest, UnFalloDeLaBaseDeDatosNoAnadeNinguna) {
    // The generator will hand out an ID that is already taken for the second new terminal.
    EjecutarSQL(
        dm,
        "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO) values (2, 'X', 'X', 'S')");
    ConTerminales({{"T1", "Uno"}, {"T2", "Dos"}, {"T3", "Tres"}});
    dm.tbTerminales.Refrescar();

    EXPECT_EQ(Importar().estado, TResultadoImportacion::EEstado::Fallida);

    EXPECT_EQ(ui.mensajes, std::vector<std::string>{kErrorProcesar});
    EXPECT_EQ(Filas(), (std::vector<std::string>{"2|X|X|S|null|null|null|null|null"}));
    EXPECT_EQ(temporizador.eventos, (std::vector<std::string>{"detener@0", "reanudar@1"}));
    EXPECT_EQ(dm.tbTerminales.EstadoActual(), TTablaCursor::EEstado::Navegando);
    // A second import, once the store accepts the rows, adds the three.
    EjecutarSQL(dm, "delete from TERMINALES where ID = 2");
    ui.mensajes.clear();
    const TResultadoImportacion r = Importar();
    EXPECT_EQ(r.estado, TResultadoImportacion::EEstado::Hecha);
    EXPECT_EQ(r.nuevos, 3);
    EXPECT_EQ(Filas().size(), 3u);
    // The cursor stands on the last row added.
    EXPECT_EQ(dm.tbTerminales.Campo("COD_TERMINAL_VELTIEMPO").Texto(), "T3");
}

} // namespace
