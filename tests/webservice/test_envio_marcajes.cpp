// The punch upload against the simulator: which rows get a send time and a verdict, and the error
// text for every way the exchange or the answer can fail.
#include "EnvioMarcajes.h"
#include "Mensajes.h"
#include "OperacionesPrueba.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace vts;

namespace {

struct TEstadoServicio {
    std::string enviado; // FECHA_HORA_ENVIADO as "yyyy-mm-dd hh:nn:ss", "" when pending
    std::string mensaje; // "<null>" when the column is null
    bool operator==(const TEstadoServicio&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TEstadoServicio& e) {
    return os << "{" << e.enviado << ", " << e.mensaje << "}";
}

class EnvioMarcajesTest : public test::TOperacionesPrueba {
  protected:
    void SetUp() override {
        TOperacionesPrueba::SetUp();
        idTerminal = bd.CrearTerminal("T1", "S");
    }

    struct TLotePrueba {
        std::string texto;
        std::vector<int64_t> ids;
    };
    // Punches 1..n of the terminal, pending; punch k belongs to person "P<k>".
    TLotePrueba CrearLote(int n) {
        TLotePrueba lote;
        for (int k = 1; k <= n; ++k) {
            const std::string persona = "P" + std::to_string(k);
            EjecutarSQL(
                dm,
                "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, TIPO_INCIDENCIA) values (" +
                    std::to_string(k) + ", " + std::to_string(idTerminal) + ", '" + persona +
                    "', '03/05/2021 07:04:09', '0')");
            lote.texto += ws::ElementoMarcaje(k, persona, "0", "2021-03-05", "07:04:09");
            lote.ids.push_back(k);
        }
        return lote;
    }

    std::map<int, TEstadoServicio> Estados() {
        std::map<int, TEstadoServicio> r;
        dm.qMarcajes.SQL("select ID, FECHA_HORA_ENVIADO, MENSAJE_ERROR_ENVIO from MARCAJES order by ID");
        for (dm.qMarcajes.Abrir(); !dm.qMarcajes.Eof(); dm.qMarcajes.Siguiente()) {
            const TFila& f = dm.qMarcajes.Fila();
            r[static_cast<int>(f[0].Entero())] = {f[1].Texto(), f[2].EsNulo() ? "<null>" : f[2].Texto()};
        }
        dm.qMarcajes.Cerrar();
        return r;
    }

    TResultadoEnvio Enviar(const TLotePrueba& lote, EConfirmacion confirmacion = EConfirmacion::Completa) {
        return EnviarMarcajes(dm, reloj, valores, opciones, "T1", lote.texto, lote.ids, confirmacion);
    }

    int32_t idTerminal = 0;
    // 900 ms past the second and 400 ms more at every reading: fractions must be dropped, not rounded.
    test::TRelojFijo reloj{TFechaHora::De(2021, 3, 5, 10, 0, 0, 900), 400};
};

// A batch of five, of which the service answers four (one refused): the verdicts land in MARCAJES.
TEST_F(EnvioMarcajesTest, LosVeredictosRespondidosLleganAMarcajes) {
    sim::TConfigSimulador c;
    c.empresas = {{"12345", "Ab9x", "ACME"}};
    c.terminales = {{"T1", "Entrada", true}};
    c.omitirCadaK = 3;
    c.personasRechazadas = {{"P5", "Persona no encontrada"}};
    Arrancar(c);

    const TLotePrueba lote = CrearLote(5);
    const TResultadoEnvio r = Enviar(lote);
    EXPECT_TRUE(r.resultado.Correcto()) << r.resultado.Error();
    EXPECT_EQ(r.cubiertos, 4);

    const std::map<int, TEstadoServicio> esperado{
        {1, {"2021-03-05 10:00:00", "OK"}},
        {2, {"2021-03-05 10:00:01", "OK"}},
        {3, {"", "<null>"}}, // left out of the answer: still pending
        {4, {"2021-03-05 10:00:01", "OK"}},
        {5, {"2021-03-05 10:00:02", "Persona no encontrada"}}};
    EXPECT_EQ(Estados(), esperado);
    const auto peticiones = simulador->Peticiones();
    ASSERT_EQ(peticiones.size(), 1u);
    EXPECT_EQ(peticiones[0].ruta, "/veltiempo/ws/savePunches.php");
    EXPECT_EQ(peticiones[0].cuerpo, ws::PeticionSavePunches("12345", "Ab9x", "T1", lote.texto));
}

struct TCasoRespuesta {
    const char* nombre;
    sim::EFallo fallo;
    std::string cuerpo; // for Fallo::CuerpoFijo
    std::string error;
    std::map<int, TEstadoServicio> estados;
    int cubiertos = 0;
};

std::string Respuesta(const std::string& marcajes, bool conResultado = true) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><savePunchesResult><error>false</error>" +
           (conResultado ? "<result>" + marcajes + "</result>" : std::string()) + "</savePunchesResult>";
}

std::string Punch(const std::string& id, const std::string& mensaje) {
    return "<punch><id>" + id + "</id><personId>P</personId>" + mensaje + "</punch>";
}

TEST_F(EnvioMarcajesTest, RespuestasQueFallanOQueSoloTocanParte) {
    const std::string largo = std::string(98, 'x') + "ñé" + "resto que no cabe";
    const TEstadoServicio pendiente{"", "<null>"};
    const std::vector<TCasoRespuesta> casos{
        {"rechazo con mensaje",
         sim::EFallo::ErrorConMensaje,
         "",
         "Error simulado",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        {"rechazo sin mensaje",
         sim::EFallo::ErrorSinMensaje,
         "",
         "VelTiempo refused the punches without giving a reason",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        {"error en mayusculas",
         sim::EFallo::CuerpoFijo,
         "<savePunchesResult><error>FALSE</error><errorMessage>No</errorMessage></savePunchesResult>",
         "No",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        {"sin resultado",
         sim::EFallo::SinResultado,
         "",
         "Error saving data received from VelTiempo",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        {"estado 500",
         sim::EFallo::Estado500,
         "",
         "Error connecting VelTiempo (error HTTP 500)",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        {"cuerpo que no es XML",
         sim::EFallo::CuerpoBasura,
         "",
         "Error connecting VelTiempo",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        {"cuerpo vacio",
         sim::EFallo::CuerpoVacio,
         "",
         "Error connecting VelTiempo",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        // The first punch stands; processing stops at the id of letters.
        {"id de letras",
         sim::EFallo::CuerpoFijo,
         Respuesta(Punch("1", "<errorMessage>OK</errorMessage>") +
                   Punch("abc", "<errorMessage>OK</errorMessage>") +
                   Punch("2", "<errorMessage>OK</errorMessage>")),
         "Error saving data received from VelTiempo",
         {{1, {"2021-03-05 10:00:00", "OK"}}, {2, pendiente}, {3, pendiente}},
         1},
        {"id con SQL",
         sim::EFallo::CuerpoFijo,
         Respuesta(Punch("1 or 1=1", "<errorMessage>OK</errorMessage>")),
         "Error saving data received from VelTiempo",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        // Cut to the column's 100 characters; a missing message stored empty; an id outside the
        // batch (4 is stored, of the same terminal, but was not sent) ignored.
        {"mensaje largo, sin mensaje, id ajeno",
         sim::EFallo::CuerpoFijo,
         Respuesta(Punch("1", "<errorMessage>" + largo + "</errorMessage>") + Punch(" 2\n", "") +
                   Punch("4", "<errorMessage>OK</errorMessage>") +
                   Punch("999", "<errorMessage>OK</errorMessage>")),
         "",
         {{1, {"2021-03-05 10:00:00", std::string(98, 'x') + "ñé"}},
          {2, {"2021-03-05 10:00:01", ""}},
          {3, pendiente}},
         2},
        // An answer that covers none of the punches sent delivered nothing.
        {"resultado vacio",
         sim::EFallo::CuerpoFijo,
         Respuesta(""),
         "VelTiempo answered none of the punches sent",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
        {"solo ids ajenos",
         sim::EFallo::CuerpoFijo,
         Respuesta(Punch("4", "<errorMessage>OK</errorMessage>") +
                   Punch("5", "<errorMessage>OK</errorMessage>")),
         "VelTiempo answered none of the punches sent",
         {{1, pendiente}, {2, pendiente}, {3, pendiente}}},
    };
    CrearLote(5);
    const TLotePrueba lote{ws::ElementoMarcaje(1, "P1", "0", "2021-03-05", "07:04:09") +
                               ws::ElementoMarcaje(2, "P2", "0", "2021-03-05", "07:04:09") +
                               ws::ElementoMarcaje(3, "P3", "0", "2021-03-05", "07:04:09"),
                           {1, 2, 3}};
    for (const TCasoRespuesta& c : casos) {
        EjecutarSQL(dm, "update MARCAJES set FECHA_HORA_ENVIADO = null, MENSAJE_ERROR_ENVIO = null");
        reloj = test::TRelojFijo{TFechaHora::De(2021, 3, 5, 10, 0, 0, 900), 400};
        simulador->CambiarConfig([&](sim::TConfigSimulador& s) {
            s.fallo = c.fallo;
            s.cuerpoFijo = c.cuerpo;
        });
        SCOPED_TRACE(c.nombre);
        const TResultadoEnvio r = Enviar(lote);
        EXPECT_EQ(r.resultado.Error(), c.error);
        EXPECT_EQ(r.resultado.Correcto(), std::string(c.error).empty());
        EXPECT_EQ(r.cubiertos, c.cubiertos);
        // Punches 4 and 5 of the same terminal were not sent: no answer may touch them.
        std::map<int, TEstadoServicio> esperado = c.estados;
        for (int id : {4, 5})
            esperado.try_emplace(id, pendiente);
        EXPECT_EQ(Estados(), esperado);
    }
}

// Address space allowed to this process while it lives: what it uses now plus `extra`.
class TLimiteMemoria {
  public:
    explicit TLimiteMemoria(std::size_t extra) {
        getrlimit(RLIMIT_AS, &antes_);
        std::ifstream estado("/proc/self/status");
        std::size_t kb = 0;
        for (std::string linea; std::getline(estado, linea);)
            if (linea.rfind("VmSize:", 0) == 0) kb = std::stoul(linea.substr(7));
        rlimit nuevo = antes_;
        nuevo.rlim_cur = kb * 1024 + extra;
        activo_ = kb > 0 && setrlimit(RLIMIT_AS, &nuevo) == 0;
    }
    ~TLimiteMemoria() { setrlimit(RLIMIT_AS, &antes_); }
    TLimiteMemoria(const TLimiteMemoria&) = delete;
    TLimiteMemoria& operator=(const TLimiteMemoria&) = delete;
    bool Activo() const { return activo_; }

  private:
    rlimit antes_{};
    bool activo_ = false;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kConAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kConAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kConAddressSanitizer = false;
#endif

// A 115 KB answer whose error message references one 100 KB entity 5,000 times would expand to
// 500 MB of text. With 256 MB of room it must end as a failed batch, every punch still pending.
TEST_F(EnvioMarcajesTest, EntidadQueSeMultiplicaBajoLimiteDeMemoria) {
    if (kConAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves address space beyond any limit";
    std::string cuerpo = "<?xml version=\"1.0\"?><!DOCTYPE savePunchesResult [<!ENTITY e \"" +
                         std::string(100000, 'x') +
                         "\">]><savePunchesResult><error>true</error><errorMessage>";
    for (int i = 0; i < 5000; ++i)
        cuerpo += "&e;";
    cuerpo += "</errorMessage></savePunchesResult>";
    simulador->CambiarConfig([&](sim::TConfigSimulador& c) {
        c.fallo = sim::EFallo::CuerpoFijo;
        c.cuerpoFijo = cuerpo;
    });
    const TLotePrueba lote = CrearLote(3);
    TResultadoEnvio r;
    {
        TLimiteMemoria limite(256u << 20);
        ASSERT_TRUE(limite.Activo());
        r = Enviar(lote);
    }
    EXPECT_EQ(r.resultado.Error(), kErrorConexionVelTiempo);
    EXPECT_EQ(r.cubiertos, 0);
    const TEstadoServicio pendiente{"", "<null>"};
    EXPECT_EQ(Estados(), (std::map<int, TEstadoServicio>{{1, pendiente}, {2, pendiente}, {3, pendiente}}));
}

TEST_F(EnvioMarcajesTest, ServicioInalcanzable) {
    const TLotePrueba lote = CrearLote(2);
    ServicioInalcanzable();
    EXPECT_EQ(Enviar(lote).resultado.Error(), "Error connecting VelTiempo (conexión rechazada)");
    EXPECT_EQ(Estados(), (std::map<int, TEstadoServicio>{{1, {"", "<null>"}}, {2, {"", "<null>"}}}));
}

} // namespace

// The send times are committed when the call returns, also when a query streams rows meanwhile (as
// the send phase's does): another connection sees them.
TEST_F(EnvioMarcajesTest, LosTiemposDeEnvioQuedanConfirmadosAlVolver) {
    Arrancar({});
    const TLotePrueba lote = CrearLote(3);
    dm.qMarcajes.SQL("select * from MARCAJES where FECHA_HORA_ENVIADO is null");
    dm.qMarcajes.Abrir();
    // As the send phase does: its reading of the pending punches stays open across the commit.
    EXPECT_TRUE(Enviar(lote, EConfirmacion::ConservandoConsultas).resultado.Correcto());
    TdmPrincipal otra;
    otra.Conectar({bd.RutaBD().string(), "SYSDBA", ""});
    EXPECT_EQ(otra.ContarRegistros("select count(*) from MARCAJES where FECHA_HORA_ENVIADO is not null"), 3);
    otra.Desconectar();
    dm.qMarcajes.Siguiente(); // the open result set is still usable
    dm.qMarcajes.Cerrar();
}
