// The implementer's settings file: every key, the fallbacks of a missing or bad value, and the
// database password kept protected.
#include "AjustesImplementador.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace vts;

namespace {

class AjustesImplementador : public ::testing::Test {
  protected:
    void Escribir(const std::string& texto) { std::ofstream(ini) << texto; }
    std::string Texto() const {
        std::ifstream in(ini);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    TAjustesImplementador Leer() const { return TAjustesImplementador::Leer(ini, protector); }

    test::TCarpetaTemporal carpeta;
    const std::filesystem::path ini = carpeta / "VelTiempoSync.ini";
    const TProteccionSecretos protector{carpeta / "secretos.key"};
};

void ExpectDefaults(const TAjustesImplementador& a) {
    const TAjustesImplementador d;
    EXPECT_EQ(a.usuarioBD, "SYSDBA");
    EXPECT_EQ(a.claveBD, "");
    EXPECT_EQ(a.hostServicio, "www.veltiempo.com");
    EXPECT_EQ(a.URLBaseWSPorDefecto(), "https://www.veltiempo.com/veltiempo/ws/");
    EXPECT_EQ(a.ficheroCAExtra, "");
    EXPECT_EQ(a.segundosConexionHTTP, 30);
    EXPECT_EQ(a.segundosSinProgresoHTTP, 60);
    EXPECT_EQ(a.puertosCOM, d.puertosCOM);
    EXPECT_EQ(a.puertosCOM[0], "/dev/ttyS0");
    EXPECT_EQ(a.puertosCOM[7], "/dev/ttyS7");
    EXPECT_EQ(a.puertoUSB, "/dev/ttyUSB0");
    EXPECT_EQ(a.baudiosSerie, 9600);
    EXPECT_EQ(a.msConexionTerminal, 5000);
    EXPECT_EQ(a.msRespuestaTerminal, 5000);
}

} // namespace

TEST_F(AjustesImplementador, AMissingFileMeansEveryDefault) {
    ExpectDefaults(Leer());
    EXPECT_FALSE(std::filesystem::exists(ini)); // reading creates nothing
    EXPECT_FALSE(std::filesystem::exists(protector.FicheroClave()));
}

TEST_F(AjustesImplementador, EveryKeyIsRead) {
    Escribir("[BaseDatos]\nUsuario=VTS\nClave=en claro\n"
             "[ServicioWeb]\nHost=ws.example.test\nFicheroCAExtra=/etc/vts/ca extra.pem\n"
             "SegundosConexion=5\nSegundosSinProgreso=7\nLotesEnVuelo=3\n"
             "[Terminales]\nCOM1=/dev/ttyUSB3\nCOM8=/dev/ttyACM0\nUSB=/dev/ttyUSB9\nBaudios=115200\n"
             "MsConexion=1500\nMsRespuesta=250\n");
    const TAjustesImplementador a = Leer();
    EXPECT_EQ(a.usuarioBD, "VTS");
    EXPECT_EQ(a.claveBD, "en claro"); // written by hand in clear: used as it is
    EXPECT_EQ(a.hostServicio, "ws.example.test");
    EXPECT_EQ(a.URLBaseWSPorDefecto(), "https://ws.example.test/veltiempo/ws/");
    EXPECT_EQ(a.ficheroCAExtra, "/etc/vts/ca extra.pem");
    EXPECT_EQ(a.segundosConexionHTTP, 5);
    EXPECT_EQ(a.segundosSinProgresoHTTP, 7);
    EXPECT_EQ(a.lotesEnVueloHTTP, 3);
    EXPECT_EQ(a.puertosCOM[0], "/dev/ttyUSB3");
    EXPECT_EQ(a.puertosCOM[1], "/dev/ttyS1"); // keys not written keep their defaults
    EXPECT_EQ(a.puertosCOM[7], "/dev/ttyACM0");
    EXPECT_EQ(a.puertoUSB, "/dev/ttyUSB9");
    EXPECT_EQ(a.baudiosSerie, 115200);
    EXPECT_EQ(a.msConexionTerminal, 1500);
    EXPECT_EQ(a.msRespuestaTerminal, 250);
}

TEST_F(AjustesImplementador, NumbersThatAreNotPositiveFallBackToTheirDefaults) {
    Escribir("[ServicioWeb]\nSegundosConexion=0\nSegundosSinProgreso=-3\n"
             "[Terminales]\nBaudios=rapido\nMsConexion=\nMsRespuesta=12x\n");
    ExpectDefaults(Leer());
}

// Upload batches in flight: 1 to 4; anything else is the default of one at a time. Each value in a
// file of its own: the settings reader keeps a file it read within the same second.
TEST_F(AjustesImplementador, BatchesInFlightOutsideTheirRangeFallBackToOne) {
    int n = 0;
    for (const auto& [texto, esperado] : std::vector<std::pair<std::string, int>>{
             {"1", 1}, {"4", 4}, {"5", 1}, {"0", 1}, {"-2", 1}, {"dos", 1}, {"2.5", 1}}) {
        const std::filesystem::path fichero = carpeta / ("lotes" + std::to_string(++n) + ".ini");
        std::ofstream(fichero) << "[ServicioWeb]\nLotesEnVuelo=" << texto << "\n";
        EXPECT_EQ(TAjustesImplementador::Leer(fichero, protector).lotesEnVueloHTTP, esperado) << texto;
    }
}

TEST_F(AjustesImplementador, ThePasswordIsSavedProtectedAndReadInClear) {
    TAjustesImplementador a;
    a.claveBD = "s3cr3t'pw";
    a.hostServicio = "otro.example.test";
    a.puertosCOM[2] = "/dev/ttyUSB1";
    a.msRespuestaTerminal = 800;
    a.Guardar(ini, protector);

    const std::string texto = Texto();
    EXPECT_EQ(texto.find("s3cr3t"), std::string::npos) << texto;
    EXPECT_NE(texto.find("vts1:"), std::string::npos) << texto;

    const TAjustesImplementador leido = Leer();
    EXPECT_EQ(leido.claveBD, "s3cr3t'pw");
    EXPECT_EQ(leido.hostServicio, "otro.example.test");
    EXPECT_EQ(leido.puertosCOM[2], "/dev/ttyUSB1");
    EXPECT_EQ(leido.msRespuestaTerminal, 800);
    EXPECT_EQ(leido.usuarioBD, "SYSDBA");

    // Under another user's key the protected password cannot be opened: it reads as empty.
    const TProteccionSecretos otro{carpeta / "otra.key"};
    EXPECT_EQ(TAjustesImplementador::Leer(ini, otro).claveBD, "");
}

TEST_F(AjustesImplementador, AnEmptyPasswordIsSavedEmpty) {
    TAjustesImplementador a;
    a.Guardar(ini, protector);
    EXPECT_EQ(Texto().find("vts1:"), std::string::npos);
    EXPECT_EQ(Leer().claveBD, "");
}

// The installation's file (root:veltiemposync 0640) saved by root stays readable by the service's
// group: the file written anew gets back the owner, group and mode of the one it replaces.
TEST_F(AjustesImplementador, SavingKeepsTheFilesOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another group";
    Escribir("[BaseDatos]\nRuta=/srv/x.fdb\n");
    constexpr gid_t kGrupo = 65534;
    ASSERT_EQ(::chown(ini.c_str(), 0, kGrupo), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 0640), 0);
    TAjustesImplementador a = Leer();
    a.usuarioBD = "VELTIEMPO";
    a.Guardar(ini, protector);
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kGrupo);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Leer().usuarioBD, "VELTIEMPO");
}

// A file that cannot be written is an error naming it, never a silent success.
TEST_F(AjustesImplementador, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
    std::filesystem::create_directory(ini); // in the way of the file, even for root
    TAjustesImplementador a;
    a.usuarioBD = "VELTIEMPO";
    try {
        a.Guardar(ini, protector);
        ADD_FAILURE() << "saved over a folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(ini.string()), std::string::npos) << e.what();
    }
}
