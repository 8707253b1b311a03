// The terminal grid's model: columns and titles, the rows' texts and images, and a snapshot that
// never moves the cursor's current row or posts its pending edit.
#include "BaseDatosPrueba.h"
#include "General.h"
#include "ModeloTerminales.h"

#include <gtest/gtest.h>

using namespace vts;

namespace {

class ModeloTerminales : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts from two terminals, one active ('S') and one not ('N'); only the active
        // one gets a last download, whose count of -1 the model shows as an error.
        bd.ConectarYAbrir();
        activo = bd.CrearTerminal("T-ACT", "S");
        inactivo = bd.CrearTerminal("T-INA", "N");
        EjecutarSQL(dm, "update TERMINALES set FECHA_HORA_ULTIMA_DESCARGA = '12/14/2020 15:35:12', "
                        "NUM_MARCAJES_ULTIMA_DESCARGA = -1 where ID = " +
                            std::to_string(activo));
        // Refreshes the cursor so the model, which reads from it, sees the row changed by direct
        // SQL.
        dm.tbTerminales.Refrescar();
    }
    QString Texto(int fila, int col) { return modelo.index(fila, col).data().toString(); }
    EImagenEstado Imagen(int fila, int col) {
        return static_cast<EImagenEstado>(modelo.index(fila, col).data(TModeloTerminales::RolImagen).toInt());
    }
    test::TBaseDatosPrueba bd;
    TdmPrincipal& dm = bd.dm();
    // Declared after bd and dm, so it is built on a cursor whose owner already exists.
    TModeloTerminales modelo{dm.tbTerminales};
    int32_t activo = 0, inactivo = 0;
};

} // namespace

TEST_F(ModeloTerminales, ColumnsTitlesAndRowValues) {
    const char* titulos[] = {"EST",          "COD. TERMINAL", "DESCRIPCION", "DES", "ULTIMA DESCARGA",
                             "PTES. ENVIAR", "ENV",           "ULTIMO ENVIO"};
    ASSERT_EQ(modelo.columnCount(), 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(modelo.headerData(c, Qt::Horizontal).toString(), titulos[c]);

    // A punch with no send time, which counts as one pending to send for the active terminal.
    EjecutarSQL(dm, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA, TIPO_INCIDENCIA) values "
                    "(1, " +
                        std::to_string(activo) + ", '7', '03/05/2021 07:04:09', '0')");
    // The snapshot is taken only on reload, so without this the new punch would not be counted.
    modelo.Recargar();
    ASSERT_EQ(modelo.rowCount(), 2);
    const int f = modelo.FilaDeId(activo);
    ASSERT_GE(f, 0);
    EXPECT_EQ(modelo.IdDeFila(f), activo);
    EXPECT_EQ(Texto(f, TModeloTerminales::ColCodTerminal), "T-ACT");
    // The stored '12/14/2020' comes back day first, followed by "(ERROR)" because of the -1 count
    // set up in SetUp.
    EXPECT_EQ(Texto(f, TModeloTerminales::ColEstadoDescarga), "14/12/2020 15:35:12 (ERROR)");
    EXPECT_EQ(Texto(f, TModeloTerminales::ColPtesEnviar), "1");
    EXPECT_EQ(Imagen(f, TModeloTerminales::ColEstado), EImagenEstado::Activo);
    EXPECT_EQ(Imagen(f, TModeloTerminales::ColImgDescarga), EImagenEstado::Error);
    EXPECT_EQ(Imagen(f, TModeloTerminales::ColImgEnvio), EImagenEstado::Ninguna);
    // An inactive terminal's status column shows the Config image rather than Activo.
    EXPECT_EQ(Imagen(modelo.FilaDeId(inactivo), TModeloTerminales::ColEstado), EImagenEstado::Config);
    EXPECT_FALSE(modelo.flags(modelo.index(f, 0)) & Qt::ItemIsEditable);
}

TEST_F(ModeloTerminales, ReloadingKeepsTheCurrentRowAndNeverPostsAnEdit) {
    auto& tb = dm.tbTerminales;
    // Moves the cursor to a row other than the first, so a reload that reset it would be caught.
    tb.Localizar(inactivo);
    modelo.Recargar();
    EXPECT_EQ(tb.Campo("ID").Entero(), inactivo);

    // A run that walked past the last row stays there.
    tb.Primero();
    while (!tb.Eof())
        tb.Siguiente();
    modelo.Recargar();
    EXPECT_TRUE(tb.Eof());

    // A pending edit stays pending and unstored; the snapshot is left as it was.
    tb.Localizar(activo);
    tb.Editar();
    tb.Asignar("DESCRIPCION", "cambiada");
    // Reloading while the cursor is in edit mode must neither post nor cancel the edit.
    modelo.Recargar();
    EXPECT_EQ(tb.EstadoActual(), TTablaCursor::EEstado::Edicion);
    EXPECT_EQ(ConsultarValor(dm, "select DESCRIPCION from TERMINALES where ID = " + std::to_string(activo)),
              "Terminal T-ACT");
    EXPECT_EQ(Texto(modelo.FilaDeId(activo), TModeloTerminales::ColDescripcion), "Terminal T-ACT");
    // Drops the edit so the fixture's teardown starts from a browsing cursor.
    tb.Cancelar();
}
