#pragma once
// Helpers of the driver tests: polling a download as the synchroniser does, reading the clock
// records, and a fixture with short time-outs against the emulator.
#include "AnvizAtt.h"
#include "EmuladorAnviz.h"
#include "TestSupport.h"
#include "driver/ConfiguracionDriver.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <vector>

namespace vts::anviz::prueba {

struct TRegistroLeido {
    std::uint32_t persona = 0;
    std::int32_t tipo = 0;
    std::uint64_t codigoCompleto = 0;
    std::string hora;
};

struct TDescarga {
    std::vector<std::int32_t> resultados; // every poll result
    std::vector<std::int32_t> tamanos;    // record count of every delivered chunk
    std::int32_t total = 0;
    std::vector<TRegistroLeido> registros;
};

inline TRegistroLeido LeerRegistroReloj(const std::uint8_t* p) {
    TRegistroLeido r;
    std::memcpy(&r.persona, p + 4, 4);
    std::memcpy(&r.tipo, p + 8, 4);
    std::memcpy(&r.codigoCompleto, p + 12, 8);
    r.hora.assign(reinterpret_cast<const char*>(p + 20), strnlen(reinterpret_cast<const char*>(p + 20), 20));
    return r;
}

// Polls the way the synchroniser does: until result 1 or the third result 0 of the download.
inline TDescarga Descargar(std::int32_t handle) {
    TDescarga d;
    for (int vacias = 0; vacias < 3;) {
        std::int32_t total = -1, cuenta = -1;
        void* registros = nullptr;
        const std::int32_t r = CKT_GetClockingRecordProgress(handle, &total, &cuenta, &registros);
        d.resultados.push_back(r);
        if (r == 0) {
            EXPECT_EQ(0, cuenta);
            EXPECT_EQ(nullptr, registros);
            ++vacias;
            continue;
        }
        d.total = total;
        d.tamanos.push_back(cuenta);
        for (std::int32_t i = 0; i < cuenta; ++i)
            d.registros.push_back(
                LeerRegistroReloj(static_cast<const std::uint8_t*>(registros) + CKT_TAM_REGISTRO_RELOJ * i));
        CKT_FreeMemory(registros);
        if (r == 1) break;
    }
    return d;
}

inline TRegistroLeido Esperado(const TRegistroAnviz& r) {
    return {static_cast<std::uint32_t>(r.codigoUsuario), r.Estado(), r.codigoUsuario, TextoFecha(r.Fecha())};
}

inline bool operator==(const TRegistroLeido& a, const TRegistroLeido& b) {
    return a.persona == b.persona && a.tipo == b.tipo && a.codigoCompleto == b.codigoCompleto &&
           a.hora == b.hora;
}

inline std::size_t Nuevos(TEmuladorAnviz& e) {
    std::size_t n = 0;
    for (const auto& m : e.Marcajes())
        n += m.nuevo;
    return n;
}

inline TOpcionesEmulador Generados(int cantidad) {
    TOpcionesEmulador o;
    o.generar = cantidad;
    return o;
}

class DriverAnviz : public ::testing::Test {
  protected:
    void SetUp() override {
        configuracion_.msConexion = 1000;
        configuracion_.msRespuesta = 300;
        configuracion_.paginasPorTrozo = 1; // page-level assertions below
        ConfigurarDriver(configuracion_);
    }
    void TearDown() override { CKT_Disconnect(); }

    static std::string Direccion(TEmuladorAnviz& e) { return "127.0.0.1:" + std::to_string(e.Puerto()); }
    static std::int32_t Conectar(TEmuladorAnviz& e, std::int32_t n = 1) {
        return CKT_RegisterNet(n, Direccion(e).c_str());
    }
    // Registers the emulator as terminal 1, starts a download of its new records (its handle in
    // handle_) and polls it to the end into `d`; through ASSERT_NO_FATAL_FAILURE.
    void DescargarNuevos(TEmuladorAnviz& e, TDescarga& d) {
        ASSERT_EQ(1, Conectar(e));
        ASSERT_EQ(1, CKT_GetClockingNewRecordEx(1, &handle_));
        d = Descargar(handle_);
    }

    TConfiguracionDriver configuracion_;
    std::int32_t handle_ = 0;
};

} // namespace vts::anviz::prueba
