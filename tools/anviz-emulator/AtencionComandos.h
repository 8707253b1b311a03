#pragma once
// What the emulated terminal answers to one command frame on one connection, faults included.
// The download cursor lives here, so each connection (or each re-plugged pty line) starts afresh.
#include "AlmacenMarcajes.h"
#include "protocol/Trama.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vts::anviz {

// How the emulated terminal behaves: its settings and the faults it shows.
struct TFallosEmulador {
    int cortarTrasRegistros = -1; // close the link once this many records were served
    bool rechazarInicio = false;  // RET 0x01 to the record count (0x3C), so no download starts
    bool rechazarBorrado = false; // RET 0x01 to 0x4E
    bool basura = false;          // random bytes instead of every answer
    bool crcErroneo = false;      // every answer with a broken CRC
    int paginasDanadas = 0;       // break the CRC of the next N 0x40 answers only
    int paginaDanada = 0;         // break the CRC of page K (1-based) and of its resend
    int msRetardo = 0;            // pause before each answer
    int msRetardoPagina = 0;      // further pause before each answer to a download page (0x40)
    std::optional<TRegistroAnviz> agregarDuranteDescarga; // appended once the first page is served
    // A page with no records is answered with this RET and no data, as real units do; 0 answers
    // success with a count of 0.
    std::uint8_t retVacio = kRetFallo;
    std::size_t tamRegistro = kTamRegistroAnviz; // 14, or 18 with 4 extra bytes per record
    std::string usuario, clave;                  // with a password, commands wait for a sign-in
    long desfaseReloj = 0;                       // seconds the clock runs ahead of this machine's
    // Anomalies of some units: a record delivered twice in a page; a record count that announces
    // fewer records than are delivered (negative: more than there are); a new-records download answered with
    // every record; the page after page K (1-based) repeating page K; page K announcing one record more than
    // it holds.
    bool registroDuplicado = false;
    int registrosDeMas = 0;
    bool nuevosComoTodos = false;
    int repetirPagina = 0;
    int paginaIncoherente = 0;
    // Records served newest first (the 0x4E clear still takes the first N in storage order).
    bool ordenInverso = false;
    // After this many pages of a download every further page is answered as empty (RET as
    // retVacio), however many records are left; 0 = never.
    int finTrasPaginas = 0;
};

struct TAccion {
    std::vector<std::uint8_t> respuesta; // empty: nothing to send
    bool cerrar = false;                 // drop the link after sending
};

class TAtencionComandos {
  public:
    // `fallos` is shared by every connection of one emulator; one-shot faults are used up in it.
    TAtencionComandos(TAlmacenMarcajes& almacen, std::uint32_t dispositivo, TFallosEmulador& fallos)
        : almacen_(almacen), dispositivo_(dispositivo), fallos_(fallos) {}

    TAccion Atender(const TTrama& comando);

  private:
    std::vector<std::uint8_t> Responder(std::uint8_t comando, std::uint8_t ret,
                                        const std::vector<std::uint8_t>& datos = {});
    TAccion Registros(const std::vector<std::uint8_t>& datos);
    TAccion Borrar(const std::vector<std::uint8_t>& datos);

    TAlmacenMarcajes& almacen_;
    std::uint32_t dispositivo_;
    TFallosEmulador& fallos_;
    std::mt19937 azar_{0x5EED};

    bool descargaIniciada_ = false;
    bool soloNuevos_ = false;
    std::size_t cursor_ = 0;
    std::optional<std::vector<std::uint8_t>> ultimaPagina_; // DATA of the last page, for 0x10
    long servidos_ = 0;
    int paginasServidas_ = 0;
    bool identificado_ = false;
};

} // namespace vts::anviz
