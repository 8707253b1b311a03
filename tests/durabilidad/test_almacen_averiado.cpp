// A store that cannot take writes while punches are downloaded or uploaded: its file system
// fills up, or the database is made read-only. The run fails with a message and a non-zero exit
// (never an abort), clears no terminal mark for a punch it did not store, loses nothing, and the
// first run once the fault is gone delivers everything.
#include "DModPrincipal.h"
#include "General.h"
#include "Instalacion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sys/mount.h>
#include <unistd.h>

using namespace vts;
using namespace vts::test;
namespace fs = std::filesystem;

namespace {

enum class EAveria { DiscoLleno, SoloLectura };
enum class EFase { Descarga, Envio };

// A small tmpfs of its own; mounting needs privileges the test may not have.
class TSistemaFicheros {
  public:
    TSistemaFicheros() {
        punto_ = carpeta_ / "fs";
        fs::create_directory(punto_);
        montado_ = mount("tmpfs", punto_.c_str(), "tmpfs", 0, "size=24m") == 0;
        if (!montado_) error_ = std::strerror(errno);
    }
    ~TSistemaFicheros() {
        if (montado_) umount2(punto_.c_str(), MNT_DETACH);
    }
    bool Montado() const { return montado_; }
    const std::string& Error() const { return error_; }
    const fs::path& Ruta() const { return punto_; }

    // Writes a filler file until the file system has no space left, then gives `libre` bytes back.
    void Llenar(off_t libre) {
        const int fd = open((punto_ / "relleno").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string bloque(4096, 'x');
        while (write(fd, bloque.data(), bloque.size()) > 0) {
        }
        while (write(fd, bloque.data(), 1) > 0) {
        }
        if (libre > 0) {
            ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, lseek(fd, 0, SEEK_END) - libre)), 0);
        }
        close(fd);
    }
    void Vaciar() { fs::remove(punto_ / "relleno"); }

  private:
    TCarpetaTemporal carpeta_;
    fs::path punto_;
    bool montado_ = false;
    std::string error_;
};

void AgotarPaginasLibres(TInstalacion& ins) {
    ins.Sql("create table RELLENO (T varchar(8000))");
    TdmPrincipal dm;
    dm.Conectar({ins.bd, "SYSDBA", ""});
    for (int largo : {8000, 1000, 100, 10}) {
        bool lleno = false;
        for (int i = 0; i < 100'000 && !lleno; ++i) {
            try {
                EjecutarSQL(dm, "insert into RELLENO values (rpad('', " + std::to_string(largo) + ", 'x'))");
            } catch (const std::exception&) {
                lleno = true;
            }
        }
        ASSERT_TRUE(lleno) << "the store never filled up";
    }
    dm.Desconectar();
}

void Gfix(const std::string& bd, const std::string& modo) {
    const std::string orden = "gfix -user SYSDBA -mode " + modo + " '" + bd + "' 2>&1";
    ASSERT_EQ(std::system(orden.c_str()), 0) << orden;
}

struct TCaso {
    EAveria averia;
    EFase fase;
};

class AlmacenAveriado : public ::testing::TestWithParam<TCaso> {};

std::string Nombre(const ::testing::TestParamInfo<TCaso>& i) {
    return std::string(i.param.averia == EAveria::DiscoLleno ? "DiscoLleno" : "SoloLectura") +
           (i.param.fase == EFase::Descarga ? "EnDescarga" : "EnEnvio");
}

} // namespace

TEST_P(AlmacenAveriado, TheRunFailsCleanlyAndTheNextOneRecovers) {
    const TCaso c = GetParam();
    TSistemaFicheros sf;
    if (!sf.Montado()) GTEST_SKIP() << "cannot mount a tmpfs here (" << sf.Error() << "): needs root";
    // The engine maps its lock table from files in the lock directory: on a file system with no
    // room left, touching those pages ends the process with SIGBUS before any error can be
    // reported. The lock directory therefore lives apart from the store (in the service: under
    // /run); this process and the CLI it starts share it.
    const test::TCarpetaTemporal bloqueos;
    const test::TVariableEntorno bloqueo("FIREBIRD_LOCK", bloqueos.Ruta().c_str());
    anviz::TOpcionesEmulador terminal;
    terminal.generar = 3000;
    TInstalacion ins(terminal, sf.Ruta());
    std::map<std::string, std::string> ids;

    if (c.fase == EFase::Envio) {
        // Downloaded while the store was sound; the upload meets the fault.
        auto d = ins.Cli({"download", "1"});
        ASSERT_EQ(d.codigo, 0) << d.errores;
        ComprobarSinPerdidas(ins, ids);
        ASSERT_EQ(ins.Almacen().size(), 3000u);
    }
    // A download gets room for its first pages only. The upload's updates get none: the store's
    // own free pages (the engine grows its file in large steps) are taken by a scratch table.
    if (c.averia == EAveria::DiscoLleno) {
        sf.Llenar(c.fase == EFase::Descarga ? 96 * 1024 : 0);
        if (c.fase == EFase::Envio) AgotarPaginasLibres(ins);
    } else {
        Gfix(ins.bd, "read_only");
    }

    auto r = ins.Cli({"sync"});
    SCOPED_TRACE(r.errores);
    std::cout << "the failed run said:\n" << r.errores << std::endl;
    EXPECT_NE(r.codigo, 0);
    EXPECT_GT(r.codigo, 0) << "ended by a signal";
    EXPECT_EQ(r.errores.find("terminate called"), std::string::npos);
    EXPECT_NE(r.errores.find("Terminal 1 (T1): "), std::string::npos) << "no message naming the terminal";

    if (c.averia == EAveria::DiscoLleno)
        sf.Vaciar();
    else
        Gfix(ins.bd, "read_write");
    ComprobarSinPerdidas(ins, ids);
    auto despues = ins.Cli({"sync"});
    ASSERT_EQ(despues.codigo, 0) << despues.errores;
    ComprobarSinPerdidas(ins, ids);
    ComprobarTodoEntregado(ins);
}

INSTANTIATE_TEST_SUITE_P(, AlmacenAveriado,
                         ::testing::Values(TCaso{EAveria::DiscoLleno, EFase::Descarga},
                                           TCaso{EAveria::DiscoLleno, EFase::Envio},
                                           TCaso{EAveria::SoloLectura, EFase::Descarga},
                                           TCaso{EAveria::SoloLectura, EFase::Envio}),
                         Nombre);
