// The terminal table's use cases in the data layer: a terminal's configuration read and edited
// through the cursor, the types offered, and a terminal deleted with what is stored for it.
#include "AjustesTerminal.h"
#include "BaseDatosPrueba.h"
#include "EstadoTerminales.h"
#include "General.h"
#include "RepositorioTerminales.h"
#include "TablaCursor.h"

#include <gtest/gtest.h>

using namespace vts;

namespace {

class RepositorioTerminales : public ::testing::Test {
  protected:
    void SetUp() override { bd.ConectarYAbrir(); }
    TdmPrincipal& dm() { return bd.dm(); }
    TTablaCursor& tb() { return dm().tbTerminales; }
    std::string Guardado(int32_t id, const std::string& columna) {
        return ConsultarValor(dm(), "select coalesce(trim(" + columna +
                                        "), '<null>') from TERMINALES where ID = " + std::to_string(id));
    }
    int32_t Ajustes(int32_t id) {
        return dm().ContarRegistros("select count(*) from CONFIGURACION where CODIGO starting with '" +
                                    PrefijoAjustesTerminal(id) + "'");
    }
    // A password, a clock drift and a last contact, as the programs store them for terminal `id`.
    void GuardarAjustes(int32_t id) {
        GuardarCredencialTerminal(dm(), id, {"admin", "s3creto"});
        GuardarConfiguracion(dm(), ClaveDerivaReloj(id), "12");
        RegistrarContactoCorrecto(dm(), id, TFechaHora(46000.5));
    }
    test::TBaseDatosPrueba bd;
};

} // namespace

// An edit is the cursor's until Post(): reading the row shows it, the store does not have it, and
// an empty text becomes null while an over-long one is cut to its column.
TEST_F(RepositorioTerminales, AnEditIsReadBackAndStoredOnlyWhenPosted) {
    const int32_t id = bd.CrearTerminal("T1", "N");
    tb().Refrescar();
    ASSERT_TRUE(tb().Localizar(id));
    EXPECT_EQ(IdTerminalActual(tb()), id);

    tb().Editar();
    AsignarActivoTerminal(tb(), true);
    AsignarDatoTerminal(tb(), EDatoTerminal::TipoTerminal, "ANVIZ");
    AsignarDatoTerminal(tb(), EDatoTerminal::IdTerminal, "");
    AsignarDatoTerminal(tb(), EDatoTerminal::TipoConexion, "IP");
    const std::size_t ancho = AnchoDatoTerminal(tb(), EDatoTerminal::DireccionConexion);
    ASSERT_GT(ancho, 0u);
    AsignarDatoTerminal(tb(), EDatoTerminal::DireccionConexion, std::string(ancho + 5, '9'));

    const TConfiguracionTerminal leida = LeerConfiguracionFila(tb());
    EXPECT_EQ(leida.id, id);
    EXPECT_EQ(leida.codigo, "T1");
    EXPECT_TRUE(leida.activo);
    EXPECT_EQ(leida.tipoTerminal, "ANVIZ");
    EXPECT_EQ(leida.idTerminal, "");
    EXPECT_EQ(leida.direccionConexion, std::string(ancho, '9'));
    EXPECT_STREQ(PrimerDatoQueFaltaTerminal(leida), "Debe indicar el Id del Terminal");
    EXPECT_EQ(Guardado(id, "ACTIVO"), "N");
    EXPECT_EQ(Guardado(id, "TIPO_CONEXION"), "<null>");

    tb().Post();
    EXPECT_EQ(Guardado(id, "ACTIVO"), "S");
    EXPECT_EQ(Guardado(id, "TIPO_TERMINAL"), "ANVIZ");
    EXPECT_EQ(Guardado(id, "ID_TERMINAL"), "<null>");
    EXPECT_EQ(Guardado(id, "DIRECCION_CONEXION"), std::string(ancho, '9'));
    // The listing under the store's names holds the stored values, nulls included.
    for (const auto& [nombre, valor] : ValoresConfiguracionFila(tb()))
        EXPECT_EQ(valor.EsNulo() ? "<null>" : valor.Texto(), Guardado(id, nombre)) << nombre;
}

TEST_F(RepositorioTerminales, TypesAreListedInCodeOrderWithTheirNames) {
    EjecutarSQL(dm(), "insert into TIPOS_TERMINALES (CODIGO, NOMBRE) values ('AAA', 'Primero')");
    EjecutarSQL(dm(), "insert into TIPOS_TERMINALES (CODIGO, NOMBRE) values ('ZZZ', null)");
    const std::vector<TTipoTerminal> tipos = LeerTiposTerminal(dm());
    ASSERT_EQ(tipos.size(), 3u);
    EXPECT_EQ(tipos[0].codigo + "/" + tipos[0].nombre, "AAA/Primero");
    EXPECT_EQ(tipos[1].codigo + "/" + tipos[1].nombre, "ANVIZ/Anviz (protocolo TC_B)");
    EXPECT_EQ(tipos[2].codigo + "/" + tipos[2].nombre, "ZZZ/");
}

// A deleted terminal takes its settings with it (its password above all), and only its own: the
// terminal whose ID begins with the same digits keeps everything. Its punches stay.
TEST_F(RepositorioTerminales, DeletingATerminalRemovesItsSettingsButNotItsPunches) {
    std::vector<int32_t> ids;
    for (int i = 1; i <= 12; ++i)
        ids.push_back(bd.CrearTerminal("T" + std::to_string(i)));
    const int32_t t1 = ids.front(), t12 = ids.back();
    ASSERT_EQ(t1, 1);
    ASSERT_EQ(t12, 12);
    for (int32_t id : {t1, t12})
        GuardarAjustes(id);
    EjecutarSQL(dm(), "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values (1, 1, '7', "
                      "'12/01/2026 08:00:00')");
    ASSERT_EQ(Ajustes(t1), 3);

    BorrarTerminal(dm(), t1);
    EXPECT_EQ(dm().ContarRegistros("select count(*) from TERMINALES where ID = 1"), 0);
    EXPECT_EQ(Ajustes(t1), 0);
    EXPECT_EQ(Ajustes(t12), 3);
    EXPECT_EQ(LeerCredencialTerminal(dm(), t12)->clave, "s3creto");
    EXPECT_EQ(dm().ContarRegistros("select count(*) from MARCAJES"), 1);
}

// The row and its settings go together: when the store refuses the second delete, the terminal is
// still there with its password.
TEST_F(RepositorioTerminales, ARefusedDeleteKeepsTheTerminalWhole) {
    const int32_t id = bd.CrearTerminal("T1");
    GuardarAjustes(id);
    EjecutarSQL(dm(), "create exception E_PRUEBA_RECHAZO 'refused by the test store'");
    EjecutarSQL(dm(), "create trigger TR_PRUEBA_RECHAZO for CONFIGURACION before delete as begin "
                      "exception E_PRUEBA_RECHAZO; end");
    EXPECT_ANY_THROW(BorrarTerminal(dm(), id));
    EXPECT_EQ(dm().ContarRegistros("select count(*) from TERMINALES"), 1);
    EXPECT_EQ(Ajustes(id), 3);

    // Gone from the cursor too once deleted: no current terminal is left.
    EjecutarSQL(dm(), "drop trigger TR_PRUEBA_RECHAZO");
    BorrarTerminal(dm(), id);
    tb().Refrescar();
    EXPECT_EQ(IdTerminalActual(tb()), std::nullopt);
    EXPECT_EQ(LeerConfiguracionFila(tb()).id, 0);
}
