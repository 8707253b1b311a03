// A stored company control code that cannot be opened: the program still starts, but nothing that
// would carry the code is sent, as the service's request log shows; entering the codes again mends it.
#include "AjustesImplementador.h"
#include "ConfiguracionEmpresa.h"
#include "EnvioMarcajes.h"
#include "ImportacionTerminales.h"
#include "Mensajes.h"
#include "OperacionesPrueba.h"

#include <gtest/gtest.h>

using namespace vts;

namespace {

class TSinTemporizador : public TTemporizable {
  public:
    void Detener() override {}
    void Reanudar() override {}
};

class CodigoControlTest : public test::TOperacionesPrueba {
  protected:
    void SetUp() override {
        TOperacionesPrueba::SetUp();
        GuardarConfiguracion(dm, kURLBaseWS, "https://localhost/veltiempo/ws/");
        GuardarConfiguracion(dm, kCompanyId, "12345");
        GuardarConfiguracion(dm, kCompanyCtrl, "Ab9x");
        idTerminal = bd.CrearTerminal("T1", "S");
        EjecutarSQL(
            dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, TIPO_INCIDENCIA) values (1, " +
                    std::to_string(idTerminal) + ", 'P1', '03/05/2021 07:04:09', '0')");
        lote = ws::ElementoMarcaje(1, "P1", "0", "2021-03-05", "07:04:09");
    }

    // The program's start-up, as the CLI and the window run it.
    void Arrancar() {
        dm.Desconectar();
        valores = {};
        ASSERT_TRUE(TArranque::Iniciar(dm, ui, TAjustesImplementador{}, valores, bd.RutaBD()));
    }

    // Every request that carries company codes, with its control code as sent.
    std::vector<std::string> CodigosEnviados() const {
        std::vector<std::string> codigos;
        for (const auto& p : simulador->Peticiones()) {
            if (p.ruta.ends_with("getVersion.php")) continue;
            auto doc = ws::CargarDocumentoXML(p.cuerpo);
            for (const char* raiz : {"getCompanyRequest", "getTerminalsRequest", "savePunchesRequest"}) {
                if (const ws::TNodoXML nodo = ws::BuscarNodoXML(doc, std::string("/") + raiz))
                    codigos.push_back(ws::ValorNodoXML(nodo, "companyCtrl"));
            }
        }
        return codigos;
    }

    int32_t idTerminal = 0;
    std::string lote;
    test::TRelojFijo reloj{TFechaHora::De(2021, 3, 5, 10, 0, 0)};
};

TEST_F(CodigoControlTest, NothingLeavesWithAnEmptyCodeAndEnteringItAgainMendsIt) {
    std::filesystem::remove(bd.FicheroClave());
    Arrancar();
    EXPECT_EQ(valores.CompanyCtrl, "");
    EXPECT_NE(valores.ErrorCompanyCtrl.find(bd.FicheroClave().string()), std::string::npos)
        << valores.ErrorCompanyCtrl;

    const TResultadoEnvio envio =
        EnviarMarcajes(dm, reloj, valores, opciones, "T1", lote, {1}, EConfirmacion::Completa);
    EXPECT_EQ(envio.resultado.Error(), TextoFilaCompanyCtrlIlegible(bd.FicheroClave()));
    EXPECT_NE(envio.resultado.Error().find(bd.FicheroClave().string()), std::string::npos);
    EXPECT_LE(envio.resultado.Error().size(), 100u);
    EXPECT_EQ(envio.cubiertos, 0);

    ui.respuestas = {true};
    TSinTemporizador temporizador;
    const TResultadoImportacion importacion = ImportarTerminales(dm, ui, valores, opciones, temporizador);
    EXPECT_EQ(importacion.estado, TResultadoImportacion::EEstado::Fallida);
    ASSERT_FALSE(ui.mensajes.empty());
    EXPECT_NE(ui.mensajes.back().find("Introduzca de nuevo los códigos"), std::string::npos)
        << ui.mensajes.back();
    EXPECT_TRUE(simulador->Peticiones().empty());

    // The configuration dialog's save stores the codes under a new key, and the next upload carries them.
    ASSERT_TRUE(GuardarConfiguracionGeneral(dm, ui, valores, "5", "12345", "Ab9x"));
    const TResultadoEnvio otra =
        EnviarMarcajes(dm, reloj, valores, opciones, "T1", lote, {1}, EConfirmacion::Completa);
    EXPECT_TRUE(otra.resultado.Correcto()) << otra.resultado.Error();
    Arrancar();
    EXPECT_EQ(valores.CompanyCtrl, "Ab9x");
    EXPECT_EQ(valores.ErrorCompanyCtrl, "");
    EXPECT_EQ(CodigosEnviados(), std::vector<std::string>{"Ab9x"});
}

} // namespace
