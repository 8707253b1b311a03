// The diagnostics channel: one line per event, and a log file that cannot be written never hides
// what would have gone into it.
#include "Diagnosticos.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace vts;
using test::TDiagnosticos;

TEST(Diagnostico, LinesCarryTimeLevelStepAndTextOnOneLine) {
    TDiagnosticos d;
    diag::Error("envío", "first line\nsecond line");
    ASSERT_EQ(d.lineas.size(), 1u);
    const std::string& l = d.lineas[0];
    EXPECT_NE(l.find(" ERROR envío: first line second line"), std::string::npos) << l;
    EXPECT_EQ(l.find('\n'), std::string::npos);
    EXPECT_EQ(l[4], '-'); // starts with the ISO date
    const diag::ENivel antes = diag::NivelMinimo();
    diag::FijarNivelMinimo(diag::ENivel::Aviso);
    diag::Info("x", "below the minimum level");
    diag::FijarNivelMinimo(antes);
    EXPECT_EQ(d.lineas.size(), 1u);
}

TEST(Diagnostico, ALogFileThatCannotBeWrittenIsReportedOnceAndItsLinesGoToStderr) {
    test::TCarpetaTemporal carpeta;
    const std::string ruta = (carpeta / "sin-carpeta" / "VelTiempoSync.log").string();
    const diag::TSumidero sumidero = diag::SumideroFichero(ruta);
    testing::internal::CaptureStderr();
    sumidero(diag::ENivel::Error, "first line");
    sumidero(diag::ENivel::Error, "second line");
    std::string salida = testing::internal::GetCapturedStderr();
    EXPECT_NE(salida.find("cannot write the log file " + ruta + ": No such file or directory"),
              std::string::npos)
        << salida;
    EXPECT_EQ(salida.find("cannot write", salida.find("cannot write") + 1), std::string::npos) << salida;
    EXPECT_NE(salida.find("first line\n"), std::string::npos) << salida;
    EXPECT_NE(salida.find("second line\n"), std::string::npos) << salida;

    // Once the file can be written the lines go there again, and a new failure is reported anew.
    std::filesystem::create_directory(carpeta / "sin-carpeta");
    testing::internal::CaptureStderr();
    sumidero(diag::ENivel::Error, "third line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::ifstream f(ruta);
    std::string linea;
    ASSERT_TRUE(std::getline(f, linea));
    EXPECT_EQ(linea, "third line");
    std::filesystem::remove_all(carpeta / "sin-carpeta");
    testing::internal::CaptureStderr();
    sumidero(diag::ENivel::Error, "fourth line");
    salida = testing::internal::GetCapturedStderr();
    EXPECT_NE(salida.find("cannot write the log file"), std::string::npos) << salida;
}
