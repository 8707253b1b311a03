#pragma once
// A terminal library that answers from a script and writes down every call, for the cases the
// emulator cannot produce on demand (exact poll sequences, register codes, refused clears).
#include "ConexionTerminal.h"
#include "RegistroReloj.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vts::test {

// One clock record as the library lays it out.
struct TRegistroGuion {
    uint64_t persona = 0;
    int32_t tipo = 0;
    std::string hora;
};

// One answer of GetClockingRecordProgress.
struct TSondeo {
    int32_t codigo = 0;
    int32_t total = 0;
    std::vector<TRegistroGuion> registros;
};

inline TSondeo Vacio() {
    return {};
}
inline TSondeo Trozo(int32_t codigo, std::vector<TRegistroGuion> registros, int32_t total = 0) {
    return {codigo, total, std::move(registros)};
}

class TBibliotecaGuionada : public TBibliotecaAnviz {
  public:
    int32_t registroNet = 1, registroSno = 1, registroUSB = 1, infoDispositivo = 1;
    int32_t inicioDescarga = 1, borrado = 0;
    std::deque<TSondeo> sondeos;     // answered in order; an empty queue answers 0
    std::function<void()> alSondear; // runs inside every poll, before it answers
    std::function<void()> alBorrar;  // runs inside ClearClockingRecord, before it answers
    std::vector<std::string> llamadas;
    std::vector<int32_t> puertos;         // of every RegisterSno
    std::vector<std::string> direcciones; // of every RegisterNet
    std::vector<int32_t> numeros;         // terminal number of every call that takes one
    std::set<void*> trozosVivos;
    // Answers of the calls that are not written down in `llamadas`.
    int32_t ultimoError = 0;
    std::string textoError;
    int32_t estadoDescarga = 1; // CKT_DESCARGA_COMPLETA
    int32_t detalleDescarga = 0, entregados = 0, anunciados = 0;
    std::string relojTerminal;       // empty: the clock cannot be read
    std::string usuarioClave, clave; // of the latest SetCommPassword

    ~TBibliotecaGuionada() override {
        for (void* p : trozosVivos)
            std::free(p);
    }

    int32_t RegisterNet(int32_t n, const char* d) override {
        Anotar("RegisterNet", n);
        direcciones.emplace_back(d);
        return registroNet;
    }
    int32_t RegisterSno(int32_t n, int32_t p) override {
        Anotar("RegisterSno", n);
        puertos.push_back(p);
        return registroSno;
    }
    int32_t RegisterUSB(int32_t n, int32_t) override { return Anotar("RegisterUSB", n), registroUSB; }
    int32_t GetDeviceInfo(int32_t n, void*) override { return Anotar("GetDeviceInfo", n), infoDispositivo; }
    int32_t GetClockingNewRecordEx(int32_t n, int32_t* h) override {
        Anotar("GetClockingNewRecordEx", n);
        *h = 7;
        return inicioDescarga;
    }
    int32_t GetClockingRecordEx(int32_t n, int32_t* h) override {
        Anotar("GetClockingRecordEx", n);
        *h = 7;
        return inicioDescarga;
    }
    int32_t GetClockingRecordProgress(int32_t, int32_t* total, int32_t* cuenta, void** registros) override {
        llamadas.push_back("Progress");
        if (alSondear) alSondear();
        *total = 0;
        *cuenta = 0;
        *registros = nullptr;
        if (sondeos.empty()) return 0;
        TSondeo s = std::move(sondeos.front());
        sondeos.pop_front();
        *total = s.total;
        *cuenta = static_cast<int32_t>(s.registros.size());
        if (!s.registros.empty()) {
            auto* p = static_cast<unsigned char*>(std::calloc(s.registros.size(), kBytesRegistroReloj));
            for (std::size_t i = 0; i < s.registros.size(); ++i)
                Escribir(s.registros[i], p + i * kBytesRegistroReloj);
            trozosVivos.insert(p);
            *registros = p;
        }
        return s.codigo;
    }
    void FreeMemory(void* p) override {
        llamadas.push_back("FreeMemory");
        if (trozosVivos.erase(p)) std::free(p);
    }
    int32_t ClearClockingRecord(int32_t n, int32_t, int32_t) override {
        Anotar("ClearClockingRecord", n);
        if (alBorrar) alBorrar();
        return borrado;
    }
    void Disconnect() override { llamadas.push_back("Disconnect"); }
    int32_t RegisterSerial(int32_t n, const char* ruta) override {
        Anotar("RegisterSerial", n);
        direcciones.emplace_back(ruta);
        return registroSno;
    }
    void SetCommPassword(const char* u, const char* c) override {
        usuarioClave = u;
        clave = c;
    }
    int32_t GetLastError(std::string& texto) override {
        texto = textoError;
        return ultimoError;
    }
    int32_t GetClockingRecordState(int32_t, int32_t* detalle, int32_t* e, int32_t* a) override {
        *detalle = detalleDescarga;
        *e = entregados;
        *a = anunciados;
        return estadoDescarga;
    }
    int32_t GetDeviceClock(int32_t, char* texto20) override {
        if (relojTerminal.empty()) return 0;
        std::memset(texto20, 0, 20);
        std::memcpy(texto20, relojTerminal.data(), std::min<std::size_t>(relojTerminal.size(), 19));
        return 1;
    }

    // The script, its hooks and the call list belong to the test's thread.
    bool SondeoDesdeOtroHilo() const override { return false; }

    // The calls other than polls and chunk releases, in order.
    std::vector<std::string> Principales() const {
        std::vector<std::string> r;
        for (const auto& l : llamadas)
            if (l != "Progress" && l != "FreeMemory") r.push_back(l);
        return r;
    }
    int Veces(const std::string& llamada) const {
        int n = 0;
        for (const auto& l : llamadas)
            n += l == llamada;
        return n;
    }

    // The layout of the library: the low 32 bits of the user code at 4, the type at 8, the whole
    // code at 12, the time text at 20.
    static void Escribir(const TRegistroGuion& r, unsigned char* p) {
        const auto bajo = static_cast<uint32_t>(r.persona);
        std::memcpy(p + 4, &bajo, 4);
        std::memcpy(p + 8, &r.tipo, 4);
        std::memcpy(p + 12, &r.persona, 8);
        std::memcpy(p + 20, r.hora.data(), std::min<std::size_t>(r.hora.size(), 20));
    }

  private:
    void Anotar(const char* llamada, int32_t n) {
        llamadas.emplace_back(llamada);
        numeros.push_back(n);
    }
};

} // namespace vts::test
