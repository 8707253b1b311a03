// The store's behaviours that depend on where it lives, run on each kind of store: a file opened by
// the embedded engine, and a file served by a Firebird server on loopback (wire encryption
// required), reached as the program's own user, which holds only the program's rights.
#include "AlmacenServidor.h"
#include "BusquedaMarcajes.h"
#include "ConexionTerminal.h"
#include "Consulta.h"
#include "ConteoMarcajes.h"
#include "CrearBaseDatos.h"
#include "EmuladorAnviz.h"
#include "ErrorBD.h"
#include "EstadoTerminales.h"
#include "OperacionesPorDefecto.h"
#include "RegistroReloj.h"
#include "Simulador.h"
#include "SincronizacionPrueba.h"
#include "Sincronizador.h"
#include "VersionEsquema.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using namespace vts;
using test::ETipoAlmacen;

namespace {

class Almacenes : public ::testing::TestWithParam<ETipoAlmacen> {
  protected:
    bool EnServidor() const { return GetParam() == ETipoAlmacen::Servidor; }
    // A place for a store this test creates, and the owner's connection to it.
    TParametrosConexion Nuevo(const std::string& nombre) {
        if (!EnServidor()) return {(carpeta / nombre).string(), "SYSDBA", ""};
        const auto& s = test::Servidor();
        creados.push_back(s.datos / (std::to_string(::getpid()) + "-" + nombre));
        return {s.Direccion(creados.back()), s.admin, s.claveAdmin};
    }
    void TearDown() override {
        for (const auto& f : creados)
            std::filesystem::remove(f);
    }
    test::TCarpetaTemporal carpeta;
    std::vector<std::filesystem::path> creados;
};

std::string Uno(TdmPrincipal& dm, const std::string& sql) {
    TConsulta q(dm);
    q.SQL(sql);
    q.Abrir();
    return q.Eof() ? "" : q.Fila().at(0).Texto();
}

} // namespace

// A new store from the schema script, and an old one brought up to date by the start-up as its
// owner, keeping its rows; on a server the program's user then reads and writes it but cannot
// change its schema.
TEST_P(Almacenes, ANewStoreIsCreatedAndAnOldOneUpgradedByItsOwner) {
    const TParametrosConexion nuevo = Nuevo("nuevo.gdb");
    CrearBaseDatos(nuevo, RutaScriptEsquema());
    TdmPrincipal dm;
    dm.Conectar(nuevo);
    EXPECT_EQ(LeerVersionEsquema(dm), VersionEsquemaPrograma());
    dm.Desconectar();

    const TParametrosConexion viejo = Nuevo("viejo.gdb");
    CrearBaseDatos(viejo, std::filesystem::path(VTS_FIXTURES_DIR) / "VelTiempoSync-v1.sql");
    dm.Conectar(viejo);
    EjecutarSQL(dm, "insert into MARCAJES values (gen_id(GEN_MARCAJES, 1), 1, '12', '03/05/2021 07:04:09', "
                    "null, null, '0')");
    EjecutarSQL(dm, "insert into MARCAJES values (gen_id(GEN_MARCAJES, 1), 1, '14', '03/05/2021 07:04:09', "
                    "'03/05/2021 08:00:00', 'Rechazado', '0')");
    EjecutarSQL(dm, "insert into TERMINALES (ID, COD_TERMINAL_VELTIEMPO, DESCRIPCION, ACTIVO) values "
                    "(1, 'T1', 'Entrada', 'S')");
    // The program's rights as the old store's installation granted them, before the upgrade.
    if (EnServidor()) ConcederPermisosPrograma(dm, test::Servidor().usuario);
    dm.Desconectar();
    test::TInteraccionGuionada ui;
    TValoresProceso valores;
    TAjustesImplementador ajustes;
    ajustes.usuarioBD = viejo.usuario;
    ajustes.claveBD = viejo.clave;
    ASSERT_TRUE(TArranque::Iniciar(dm, ui, ajustes, valores, viejo.rutaBaseDatos))
        << ::testing::PrintToString(ui.errores);
    EXPECT_EQ(LeerVersionEsquema(dm), VersionEsquemaPrograma());
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where PERSON_ID = '12' and COPIA = 0"), 1);
    if (!EnServidor()) return;

    dm.Desconectar();
    TdmPrincipal programa;
    programa.Conectar({viejo.rutaBaseDatos, test::Servidor().usuario, test::Servidor().clave});
    EXPECT_EQ(Uno(programa, "select rdb$get_context('SYSTEM', 'NETWORK_PROTOCOL') from rdb$database"),
              "TCPv4");
    EXPECT_EQ(Uno(programa, "select rdb$get_context('SYSTEM', 'WIRE_ENCRYPTED') from rdb$database"), "TRUE");
    EjecutarSQL(programa, "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, FECHA_HORA) values "
                          "(gen_id(GEN_MARCAJES, 1), 1, '13', '03/05/2021 07:05:00')");
    EXPECT_EQ(programa.ContarRegistros("select count(*) from MARCAJES"), 3);
    // What the upgrade added: the refused counts are read, kept by a verdict and folded.
    EXPECT_EQ(ContarMarcajesPorTerminal(programa).at(1).rechazados, 1);
    EjecutarSQL(programa,
                "update MARCAJES set FECHA_HORA_ENVIADO = '03/05/2021 08:00:00', MENSAJE_ERROR_ENVIO "
                "= 'Rechazado' where PERSON_ID = '13'");
    EXPECT_EQ(ConsolidarConteoRechazos(programa), 1);
    EXPECT_EQ(ContarMarcajesPorTerminal(programa).at(1).rechazados, 2);
    EXPECT_THROW(EjecutarSQL(programa, "alter table MARCAJES add OTRA integer"), TErrorBD);
    EXPECT_THROW(EjecutarSQL(programa, "drop table CONFIGURACION"), TErrorBD);
}

// One run downloads a terminal's punches and sends them; each reaches the service once, the status
// fields and the search show the outcome, and a second run sends nothing again.
TEST_P(Almacenes, ARunDownloadsAndSendsEveryPunchOnceAndShowsItsOutcome) {
    test::TEntornoSincronizacion e(GetParam());
    anviz::TOpcionesEmulador o;
    o.idDispositivo = 3;
    o.generar = 230;
    anviz::TEmuladorEnHilo terminal(o);
    TAjustesImplementador ajustes;
    ajustes.msConexionTerminal = 2000;
    ajustes.msRespuestaTerminal = 2000;
    ConfigurarDriver(ajustes);
    sim::TConfigSimulador config;
    config.salidaCertificado = (carpeta / "sim.pem").string();
    config.empresas = {{"EMP1", "ctrl1", "ACME"}};
    sim::TSimuladorVelTiempo servicio(config);
    const int puerto = servicio.Iniciar();
    e.ctx.transporte.ficheroCAExtra = config.salidaCertificado;
    e.ctx.transporte.conectarA = "localhost:443:127.0.0.1:" + std::to_string(puerto);
    e.valores.URLBaseWS = "https://localhost/veltiempo/ws/";
    e.valores.CompanyId = "EMP1";
    e.valores.CompanyCtrl = "ctrl1";

    const int32_t id = e.bd.CrearTerminal("T-3", "S");
    EjecutarSQL(e.dm(), "update TERMINALES set ID_TERMINAL = '3', TIPO_CONEXION = 'IP', DIRECCION_CONEXION = "
                        "'127.0.0.1:" +
                            std::to_string(terminal->Puerto()) + "' where ID = " + std::to_string(id));
    e.dm().tbTerminales.Refrescar();
    TAvisoNuevaVersion aviso;
    TSincronizador s(e.Recursos(), OperacionesPorDefecto(aviso));
    ASSERT_TRUE(s.Sincronizar(true)) << s.ErrorBloqueo() << ::testing::PrintToString(e.ui.errores);

    std::map<std::string, int> recibidos;
    for (const auto& m : servicio.Marcajes())
        ++recibidos[m.id];
    EXPECT_EQ(recibidos.size(), 230u);
    for (const auto& [idMarcaje, veces] : recibidos)
        EXPECT_EQ(veces, 1) << idMarcaje;
    EXPECT_EQ(e.dm().ContarRegistros("select count(*) from MARCAJES where MENSAJE_ERROR_ENVIO = 'OK'"), 230);
    auto& fila = e.Fila(id);
    EXPECT_EQ(fila.Campo("NUM_MARCAJES_ULTIMA_DESCARGA").Entero(), 230);
    EXPECT_EQ(fila.Campo("NUM_MARCAJES_ULTIMO_ENVIO").Entero(), 230);
    EXPECT_EQ(fila.Campo("MENSAJE_ERROR_ULTIMO_ENVIO").Texto(), "");
    EXPECT_EQ(fila.Campo("CPTES_ENVIAR").Entero(), 0);
    EXPECT_TRUE(UltimoContactoCorrecto(e.dm(), id));
    ASSERT_EQ(s.UltimaEjecucion().size(), 1u);
    EXPECT_FALSE(s.UltimaEjecucion()[0].Fallido()) << LineaResumen(s.UltimaEjecucion()[0]);

    TFiltroMarcajes filtro;
    filtro.idTerminal = id;
    filtro.estado = EEstadoEnvio::EnviadoOK;
    EXPECT_EQ(EjecutarBusqueda(e.dm(), filtro).encontrados, 230);
    filtro.estado = EEstadoEnvio::Pendiente;
    EXPECT_EQ(EjecutarBusqueda(e.dm(), filtro).encontrados, 0);

    s.Sincronizar(true);
    EXPECT_EQ(servicio.Marcajes().size(), 230u);
    EXPECT_EQ(e.dm().ContarRegistros("select count(*) from MARCAJES"), 230);
}

namespace {

// The store refuses, for a reason of its own, every punch of a person whose code starts with 66.
void RechazarPersonas66(TdmPrincipal& dm) {
    EjecutarSQL(dm, "create exception E_RECHAZO 'rejected'");
    EjecutarSQL(dm, "create trigger T_RECHAZO for MARCAJES before insert as begin if (new.PERSON_ID "
                    "starting with '66') then exception E_RECHAZO 'rejected ' || new.PERSON_ID; end");
}

// A record as the terminal delivers it: a person, a punch type and a minute past 8:00 on one day.
TValoresMarcaje MarcajeDescargado(int persona, int tipo = 0, int minuto = 0) {
    return TValoresMarcaje{std::to_string(persona), std::to_string(tipo),
                           TFechaHora::De(2024, 3, 1, 8, minuto)};
}

} // namespace

// A download's records, each stored with one statement: a punch once with the first type stored,
// one repeated in the download or stored by an earlier one counted as stored, one that another
// writer committed since this transaction began refused by the unique key and counted as stored,
// and one the store refuses for another reason left out with the engine's text while the next
// goes on.
TEST_P(Almacenes, DownloadedRecordsAreStoredOnceAndOnlyARefusedOneIsLeftOut) {
    const TParametrosConexion p = Nuevo("registros.gdb");
    CrearBaseDatos(p, RutaScriptEsquema());
    TdmPrincipal dm;
    dm.Conectar(p);
    RechazarPersonas66(dm);
    using E = TGuardaRegistrosReloj::EResultado;
    const auto M = [](auto... a) { return MarcajeDescargado(a...); };
    EXPECT_EQ(TGuardaRegistrosReloj(dm, 7).Guardar(M(1, 4)), E::Anadido); // an earlier download's
    TTransaccion descarga(dm);
    TGuardaRegistrosReloj guarda(dm, 7);
    EXPECT_EQ(guarda.Guardar(M(9)), E::Anadido); // the transaction has read
    {
        TdmPrincipal otro;
        otro.Conectar(p);
        EXPECT_EQ(TGuardaRegistrosReloj(otro, 7).Guardar(M(4, 9)), E::Anadido);
    }
    const std::vector<std::pair<TValoresMarcaje, E>> registros = {
        {M(2), E::Anadido},   {M(1, 5), E::YaGuardado}, {M(2, 1), E::YaGuardado},
        {M(3), E::Anadido},   {M(3, 0, 1), E::Anadido}, {M(4), E::YaGuardado},
        {M(661), E::Fallido}, {M(5), E::Anadido},       {M(3), E::YaGuardado}};
    for (const auto& [valores, esperado] : registros)
        EXPECT_EQ(guarda.Guardar(valores), esperado)
            << valores.personId << " " << FechaHoraISO(valores.fechaHora);
    EXPECT_NE(guarda.UltimoFallo().find("rejected 661"), std::string::npos) << guarda.UltimoFallo();
    descarga.Confirmar();

    std::map<std::string, std::string> filas; // person -> types of its rows, by time
    TConsulta q(dm);
    q.SQL("select PERSON_ID, TIPO_INCIDENCIA from MARCAJES where ID_TERMINAL = 7 order by PERSON_ID, "
          "FECHA_HORA");
    for (q.Abrir(); !q.Eof(); q.Siguiente())
        filas[q.Fila()[0].Texto()] += q.Fila()[1].Texto();
    EXPECT_EQ(filas, (std::map<std::string, std::string>{
                         {"1", "4"}, {"2", "0"}, {"3", "00"}, {"4", "9"}, {"5", "0"}, {"9", "0"}}));
}

// The same a block at a time, as a download stores a chunk: one statement a block; a block holding
// punches the store refuses is stored again a punch at a time, so only those are left out, nothing
// of the block is stored twice, and the first refusal's text is kept.
TEST_P(Almacenes, ADownloadedBlockStoresEachPunchOnceAndLeavesOutOnlyTheRefusedOnes) {
    const TParametrosConexion p = Nuevo("bloques.gdb");
    CrearBaseDatos(p, RutaScriptEsquema());
    TdmPrincipal dm;
    dm.Conectar(p);
    RechazarPersonas66(dm);
    using E = TGuardaRegistrosReloj::EResultado;
    const auto M = [](auto... a) { return MarcajeDescargado(a...); };
    EXPECT_EQ(TGuardaRegistrosReloj(dm, 7).Guardar(std::vector{M(1, 4)}),
              std::vector{E::Anadido}); // outside a transaction
    TTransaccion descarga(dm);
    TGuardaRegistrosReloj guarda(dm, 7);
    struct TBloque {
        std::vector<TValoresMarcaje> marcajes;
        std::vector<E> esperados;
    };
    std::vector<TBloque> bloques = {
        {{M(2), M(1, 5), M(2, 1), M(3), M(3, 0, 1)},
         {E::Anadido, E::YaGuardado, E::YaGuardado, E::Anadido, E::Anadido}},
        // 4 is stored by another writer before this block.
        {{M(4), M(5), M(3)}, {E::YaGuardado, E::Anadido, E::YaGuardado}},
        {{M(6), M(661), M(1), M(662), M(6, 2), M(8)},
         {E::Anadido, E::Fallido, E::YaGuardado, E::Fallido, E::YaGuardado, E::Anadido}},
        {{}, std::vector<E>(kMarcajesPorBloque, E::Anadido)},
        {{}, std::vector<E>(kMarcajesPorBloque, E::YaGuardado)}};
    for (int i = 0; i < static_cast<int>(kMarcajesPorBloque); ++i) {
        bloques[3].marcajes.push_back(M(1000 + i));
        bloques[4].marcajes.push_back(M(1000 + i, 1));
    }
    for (std::size_t b = 0; b < bloques.size(); ++b) {
        if (b == 1) {
            TdmPrincipal otro;
            otro.Conectar(p);
            EXPECT_EQ(TGuardaRegistrosReloj(otro, 7).Guardar(M(4, 9)), E::Anadido);
        }
        EXPECT_EQ(guarda.Guardar(bloques[b].marcajes), bloques[b].esperados) << "block " << b;
    }
    EXPECT_NE(guarda.UltimoFallo().find("rejected 661"), std::string::npos) << guarda.UltimoFallo();
    descarga.Confirmar();

    std::map<std::string, std::string> filas; // person -> types of its rows, by time
    TConsulta q(dm);
    q.SQL("select PERSON_ID, TIPO_INCIDENCIA from MARCAJES where ID_TERMINAL = 7 and char_length(PERSON_ID) "
          "< 4 "
          "order by PERSON_ID, FECHA_HORA");
    for (q.Abrir(); !q.Eof(); q.Siguiente())
        filas[q.Fila()[0].Texto()] += q.Fila()[1].Texto();
    EXPECT_EQ(filas,
              (std::map<std::string, std::string>{
                  {"1", "4"}, {"2", "0"}, {"3", "00"}, {"4", "9"}, {"5", "0"}, {"6", "0"}, {"8", "0"}}));
    EXPECT_EQ(dm.ContarRegistros("select count(*) from MARCAJES where char_length(PERSON_ID) = 4"),
              static_cast<int32_t>(kMarcajesPorBloque));
}

INSTANTIATE_TEST_SUITE_P(, Almacenes, ::testing::Values(ETipoAlmacen::Embebido, ETipoAlmacen::Servidor),
                         [](const auto& info) { return test::NombreTipoAlmacen(info.param); });
