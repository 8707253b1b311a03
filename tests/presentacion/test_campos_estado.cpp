// The terminal rows' status texts, pending counts and grid images.
#include "BaseDatosPrueba.h"
#include "CamposEstado.h"
#include "General.h"

#include <gtest/gtest.h>

using namespace vts;

class CamposEstado : public ::testing::Test {
  protected:
    void SetUp() override { bd.ConectarYAbrir(); }
    // Sets columns of the terminal row by SQL (values as SQL text) and re-reads the cursor.
    int32_t Terminal(const std::string& asignaciones) {
        int32_t id = bd.CrearTerminal("T" + std::to_string(++n_));
        if (!asignaciones.empty())
            EjecutarSQL(dm, "update TERMINALES set " + asignaciones + " where ID = " + std::to_string(id));
        dm.tbTerminales.Refrescar();
        dm.tbTerminales.Localizar(id);
        return id;
    }
    std::string Campo(const char* c) { return dm.tbTerminales.Campo(c).Texto(); }
    std::string Imagen(const char* c) { return TextoImagen(ImagenCelda(dm.tbTerminales, c)); }
    test::TBaseDatosPrueba bd;
    TdmPrincipal& dm = bd.dm();
    int n_ = 0;
};

TEST_F(CamposEstado, StatusTextsAndImagesByRow) {
    struct TCaso {
        std::string asignaciones, descarga, envio, imgDescarga, imgEnvio;
    };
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
    for (const auto& c : casos) {
        Terminal(c.asignaciones);
        EXPECT_EQ(Campo("CESTADO_ULTIMA_DESCARGA"), c.descarga) << c.asignaciones;
        EXPECT_EQ(Campo("CESTADO_ULTIMO_ENVIO"), c.envio) << c.asignaciones;
        EXPECT_EQ(Imagen("CIMG_ESTADO_ULTIMA_DESCARGA"), c.imgDescarga) << c.asignaciones;
        EXPECT_EQ(Imagen("cimg_estado_ultimo_envio"), c.imgEnvio) << c.asignaciones;
    }
}

TEST_F(CamposEstado, ConfigurationImage) {
    struct TCaso {
        std::string asignaciones, imagen;
    };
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
    EXPECT_EQ(dm.tbTerminales.Campo("CPTES_ENVIAR").Entero(), 2);
    dm.tbTerminales.Refrescar();
    EXPECT_EQ(dm.tbTerminales.Campo("CPTES_ENVIAR").Entero(), 3);
    dm.tbTerminales.Localizar(b);
    EXPECT_EQ(dm.tbTerminales.Campo("CPTES_ENVIAR").Entero(), 1);
}

TEST_F(CamposEstado, AnEmptyTableGetsNoImage) {
    EXPECT_EQ(Imagen("CESTADO"), "");
    EXPECT_EQ(Imagen("CIMG_ESTADO_ULTIMA_DESCARGA"), "");
}
