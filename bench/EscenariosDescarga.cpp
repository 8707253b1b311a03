// The download (B1, B2, B2w) and its references: plain inserts and plain look-ups through the same
// database driver, one transaction, one prepared statement; and the terminal's pages alone.
#include "AjustesImplementador.h"
#include "AlmacenBench.h"
#include "Arranque.h"
#include "ConexionTerminal.h"
#include "ContextoSincronizacion.h"
#include "Escenarios.h"
#include "FaseDescarga.h"
#include "General.h"
#include "Interaccion.h"
#include "Reloj.h"

#include <soci/soci.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace vts::bench {
namespace {

// The real library, timing its polls, so that the download's time splits into the terminal's
// share, the loop's pauses and the store's share. The polls may run on the download's polling
// thread; one runs at a time, handed over under the download's own lock, and the figures are read
// once the phase is over.
class TBibliotecaCronometrada : public TBibliotecaAnviz {
  public:
    int32_t GetClockingRecordProgress(int32_t handle, int32_t* total, int32_t* cuenta,
                                      void** registros) override {
        const TCronometro crono;
        const int32_t r = TBibliotecaAnviz::GetClockingRecordProgress(handle, total, cuenta, registros);
        segundos += crono.Segundos();
        if (r == 0) ++vacios;
        if (*cuenta > 0) {
            const std::lock_guard bloqueo(cerrojo_);
            primeros_.insert(entregados_ + 1);
            entregados_ += *cuenta;
        }
        return r;
    }
    // Whether the record at this position of the download bar is the first of a chunk.
    bool PrimeroDeTrozo(int64_t posicion) {
        const std::lock_guard bloqueo(cerrojo_);
        return primeros_.count(posicion) > 0;
    }
    // --anticipar 0 measures the download polling in sequence, as before the read-ahead.
    bool SondeoDesdeOtroHilo() const override { return anticipar; }
    bool anticipar = true;
    double segundos = 0;
    int64_t vacios = 0; // polls that delivered nothing: the loop pauses after each

  private:
    std::mutex cerrojo_;
    std::set<int64_t> primeros_; // positions of the first record of each chunk
    int64_t entregados_ = 0;
};

// The store's thread waiting for the terminal: the download bar moves once per record, so the
// gap before the first record of a chunk is the wait for that chunk (and the storing of one
// record). The time before the first record (the connection, the clock, the record count and the
// first chunk) is kept apart.
class TVistaHuecos : public TVistaSincronizacion {
  public:
    explicit TVistaHuecos(TBibliotecaCronometrada& biblioteca) : biblioteca_(biblioteca) {}
    void BarraCambiada(EBarra barra, int posicion, int) override {
        // The bar's maximum is set again with each chunk: only a new position is a record.
        if (barra != EBarra::Descarga || posicion <= ultima_) return;
        const double ahora = crono_.Segundos();
        if (ultima_ == 0)
            inicio = ahora;
        else if (biblioteca_.PrimeroDeTrozo(posicion))
            esperando += ahora - anterior_;
        ultima_ = posicion;
        anterior_ = ahora;
    }
    double inicio = 0;    // from the phase's start to its first record
    double esperando = 0; // waiting for the chunks after the first

  private:
    TBibliotecaCronometrada& biblioteca_;
    TCronometro crono_;
    double anterior_ = 0;
    int ultima_ = 0;
};

// What a 1 ms pause of the polling loop really lasts on this machine.
double PausaReal() {
    constexpr int kVeces = 200;
    const TCronometro crono;
    for (int i = 0; i < kVeces; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return crono.Segundos() / kVeces;
}

// The download and its reference reach the emulator with the same time-outs: generous, since a
// loaded machine may hold a page for seconds; the benchmark measures, never fails.
void ConfigurarDriverBench() {
    TAjustesImplementador ajustes;
    ajustes.msConexionTerminal = 30000;
    ajustes.msRespuestaTerminal = 30000;
    ConfigurarDriver(ajustes);
}

} // namespace

void CrearBD(const TOpciones& op) {
    CrearAlmacen(op.Texto("bd"));
}

void Descarga(const TOpciones& op) {
    const int64_t esperados = op.Entero("n");
    ConfigurarDriverBench();
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    const int32_t id = TerminalBench(dm, static_cast<int>(op.Entero("puerto")));
    const int32_t antes = dm.ContarRegistros("select count(*) from MARCAJES");
    TInteraccionSilenciosa ui;
    TRelojSistema reloj;
    TValoresProceso valores;
    TBibliotecaCronometrada biblioteca;
    biblioteca.anticipar = op.Entero("anticipar", 1) != 0;
    TVistaHuecos huecos(biblioteca);
    TBarrasProgreso barras(&huecos);
    TContextoSincronizacion ctx{dm, ui, reloj, valores, barras, {}, {}};

    const TCronometro crono;
    EjecutarFaseDescarga(ctx, biblioteca);
    const double segundos = crono.Segundos();
    const int64_t pico = PicoMemoria();

    dm.tbTerminales.Refrescar();
    dm.tbTerminales.Localizar(id);
    Exigir(dm.tbTerminales.Campo("MENSAJE_ERROR_ULTIMA_DESCARGA").Texto().empty(),
           "download failed: " + dm.tbTerminales.Campo("MENSAJE_ERROR_ULTIMA_DESCARGA").Texto());
    Exigir(dm.tbTerminales.Campo("NUM_MARCAJES_ULTIMA_DESCARGA").Entero() == esperados,
           "the download did not deliver every record");
    const int32_t despues = dm.ContarRegistros("select count(*) from MARCAJES");
    const bool nuevos = antes == 0;
    Exigir(despues == (nuevos ? esperados : antes), "unexpected punch count after the download");
    Anotar(op, "", segundos);
    Anotar(op, ".pico", static_cast<double>(pico));
    Anotar(op, ".terminal", biblioteca.segundos);
    Anotar(op, ".pausas", static_cast<double>(biblioteca.vacios) * PausaReal());
    Anotar(op, ".espera", huecos.esperando);
    Anotar(op, ".inicio", huecos.inicio);
}

void Paginas(const TOpciones& op) {
    const int64_t esperados = op.Entero("n");
    ConfigurarDriverBench();
    TDatosTerminal terminal;
    terminal.tipoTerminal = kTipoAnviz;
    terminal.idTerminal = "1";
    terminal.tipoConexion = "IP";
    terminal.direccionConexion = "127.0.0.1:" + std::to_string(op.Entero("puerto"));
    TBibliotecaAnviz& biblioteca = BibliotecaAnviz();

    const TCronometro crono;
    const std::string error = ConectarTerminal(terminal, biblioteca);
    Exigir(error.empty(), "the reference could not connect: " + error);
    int32_t handle = 0;
    Exigir(biblioteca.GetClockingNewRecordEx(terminal.Numero(), &handle) != 0, "the download did not start");
    int64_t recibidos = 0;
    for (int32_t codigo = 2, vacios = 0; codigo != 1;) {
        int32_t total = 0, cuenta = 0;
        void* registros = nullptr;
        codigo = biblioteca.GetClockingRecordProgress(handle, &total, &cuenta, &registros);
        biblioteca.FreeMemory(registros);
        recibidos += cuenta;
        Exigir(codigo != 0 || ++vacios < 3, "the terminal stopped delivering pages");
    }
    biblioteca.Disconnect();
    const double segundos = crono.Segundos();
    Exigir(recibidos == esperados, "the reference did not read every record");
    Anotar(op, "", segundos);
}

void Insercion(const TOpciones& op) {
    const auto marcajes = MarcajesGenerados(static_cast<int>(op.Entero("n")));
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    soci::session& s = dm.Sesion();
    s.commit();
    int id = 0;
    int idTerminal = 1;
    std::string persona, tipo;
    std::tm fecha{};
    soci::statement st =
        (s.prepare << "insert into MARCAJES (ID, ID_TERMINAL, PERSON_ID, TIPO_INCIDENCIA, "
                      "FECHA_HORA) values (:id, :t, :p, :ti, :f)",
         soci::use(id), soci::use(idTerminal), soci::use(persona), soci::use(tipo), soci::use(fecha));

    const TCronometro crono;
    for (const auto& m : marcajes) {
        ++id;
        persona = m.personId;
        tipo = m.tipoIncidencia;
        fecha = m.fechaHora.ATm();
        st.execute(true);
    }
    s.commit();
    const double segundos = crono.Segundos();
    Exigir(dm.ContarRegistros("select count(*) from MARCAJES") == static_cast<int32_t>(marcajes.size()),
           "the reference insert lost rows");
    Anotar(op, "", segundos);
}

void Consultas(const TOpciones& op) {
    const auto marcajes = MarcajesGenerados(static_cast<int>(op.Entero("n")));
    TdmPrincipal dm;
    Abrir(dm, op.Texto("bd"));
    int idTerminal = IdTerminalBench(dm);
    soci::session& s = dm.Sesion();
    s.commit();
    std::string persona;
    std::tm fecha{};
    int cuenta = 0;
    soci::statement st =
        (s.prepare << "select count(*) from MARCAJES where ID_TERMINAL = :t and PERSON_ID = :p "
                      "and FECHA_HORA = :f",
         soci::use(idTerminal), soci::use(persona), soci::use(fecha), soci::into(cuenta));

    int64_t encontrados = 0;
    const TCronometro crono;
    for (const auto& m : marcajes) {
        persona = m.personId;
        fecha = m.fechaHora.ATm();
        st.execute(true);
        encontrados += cuenta;
    }
    s.commit();
    const double segundos = crono.Segundos();
    Exigir(encontrados == static_cast<int64_t>(marcajes.size()), "the look-ups did not find every punch");
    Anotar(op, "", segundos);
}

} // namespace vts::bench
