/*
 * Holds the emulated terminal's punches in a vector guarded by one mutex, and reads and writes
 * them as "person;type;time" text lines. The loaders parse a whole file before taking the lock, so
 * a bad line throws and leaves the store as it was. The forward pager continues from a storage
 * index, and the reverse pager from a count of matching records already passed. Generation,
 * appending, deleting, mark clearing and record loading each save the state file through Guardar
 * while still holding the lock; loading a state file does not save.
 */
#include "AlmacenMarcajes.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace vts::anviz {

namespace {

// Accepts only text that is entirely a number of type T. "12a" fails because parsing stops before
// the end, and an empty text or a value out of range for T also fails.
template <typename T> bool LeerEntero(std::string_view texto, T& valor) {
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return !texto.empty() && ec == std::errc() && fin == texto.data() + texto.size();
}

// Splits on every ';' and keeps the empty fields, so "a;;b" gives {"a","","b"} and a line without
// ';' gives one piece.
std::vector<std::string_view> Partir(std::string_view linea) {
    std::vector<std::string_view> partes;
    for (std::size_t inicio = 0;;) {
        const auto fin = linea.find(';', inicio);
        partes.push_back(linea.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio));
        if (fin == std::string_view::npos) return partes;
        inicio = fin + 1;
    }
}

// Drops trailing CR, spaces and tabs, so files with CRLF line ends parse the same as LF files.
std::string_view SinBlancosFinales(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

template <typename F> void LeerLineas(const std::string& fichero, F&& procesar) {
    std::ifstream entrada(fichero);
    if (!entrada) throw std::runtime_error("cannot open " + fichero);
    std::string linea;
    // Blank and '#' lines still count toward `numero`, so the error names the real line of the
    // file. Reading stops at the first rejected line.
    for (int numero = 1; std::getline(entrada, linea); ++numero) {
        const std::string_view l = SinBlancosFinales(linea);
        if (l.empty() || l.front() == '#') continue;
        if (!procesar(l))
            throw std::runtime_error(fichero + ":" + std::to_string(numero) + ": bad punch line");
    }
}

} // namespace

// Needs exactly three fields. The type is parsed into an unsigned int before the byte cast, so
// "256" is rejected rather than wrapping to 0. The time must both parse and fit the terminals'
// second count.
std::optional<TRegistroAnviz> LeerLineaMarcaje(std::string_view linea) {
    const auto partes = Partir(linea);
    if (partes.size() != 3) return std::nullopt;
    TRegistroAnviz r;
    unsigned tipo = 0;
    if (!LeerEntero(partes[0], r.codigoUsuario) || r.codigoUsuario > kMaxCodigoUsuario) return std::nullopt;
    if (!LeerEntero(partes[1], tipo) || tipo > 255) return std::nullopt;
    const auto fecha = LeerTextoFecha(partes[2]);
    const auto segundos = fecha ? SegundosAnvizDeFecha(*fecha) : std::nullopt;
    if (!segundos) return std::nullopt;
    r.tipo = static_cast<std::uint8_t>(tipo);
    r.segundos = *segundos;
    return r;
}

std::string LineaMarcaje(const TRegistroAnviz& r) {
    // Writes the fields back in the order LeerLineaMarcaje reads them. The type byte is promoted
    // by to_string, so it prints as digits.
    return std::to_string(r.codigoUsuario) + ";" + std::to_string(r.tipo) + ";" + TextoFecha(r.Fecha());
}

void TAlmacenMarcajes::CargarRegistros(const std::string& fichero) {
    std::vector<TMarcajeEmulado> leidos;
    LeerLineas(fichero, [&](std::string_view l) {
        const auto r = LeerLineaMarcaje(l);
        if (r) leidos.push_back({*r, true});
        return r.has_value();
    });
    const std::lock_guard bloqueo(cerrojo_);
    marcajes_ = std::move(leidos);
    Guardar();
}

// Splits at the last ';', so the three-field punch keeps its own separators. The mark must be
// exactly "0" or "1".
void TAlmacenMarcajes::CargarEstado(const std::string& fichero) {
    std::vector<TMarcajeEmulado> leidos;
    LeerLineas(fichero, [&](std::string_view l) {
        const auto corte = l.rfind(';');
        if (corte == std::string_view::npos) return false;
        const auto r = LeerLineaMarcaje(l.substr(0, corte));
        const std::string_view marca = l.substr(corte + 1);
        if (!r || (marca != "0" && marca != "1")) return false;
        leidos.push_back({*r, marca == "1"});
        return true;
    });
    const std::lock_guard bloqueo(cerrojo_);
    marcajes_ = std::move(leidos);
}

void TAlmacenMarcajes::Generar(int cantidad) {
    // The base time is computed before the lock is taken. Record i gets user 100 + i%17, the time
    // base + 137·i and the type i%2; for example, i=18 gives user 101, base+2466 and type 0.
    const std::uint32_t base = *SegundosAnvizDeFecha({2026, 1, 5, 8, 0, 0});
    const std::lock_guard bloqueo(cerrojo_);
    marcajes_.clear();
    for (int i = 0; i < cantidad; ++i) {
        TRegistroAnviz r;
        r.codigoUsuario = 100 + static_cast<std::uint64_t>(i % 17);
        r.segundos = base + static_cast<std::uint32_t>(i) * 137;
        r.tipo = static_cast<std::uint8_t>(i % 2);
        marcajes_.push_back({r, true});
    }
    Guardar();
}

void TAlmacenMarcajes::Agregar(const TRegistroAnviz& registro) {
    const std::lock_guard bloqueo(cerrojo_);
    marcajes_.push_back({registro, true});
    Guardar();
}

// Records skipped by the new-only filter still advance i, and `siguiente` is the index after the
// last one examined. For the marks [new, old, new, new] with cantidad 2, the page holds records 0
// and 2 and `siguiente` is 3. A start past the end gives an empty page with `siguiente` equal to
// `desde`.
TAlmacenMarcajes::TPagina TAlmacenMarcajes::Pagina(std::size_t desde, bool soloNuevos,
                                                   std::size_t cantidad) const {
    const std::lock_guard bloqueo(cerrojo_);
    TPagina pagina;
    std::size_t i = desde;
    for (; i < marcajes_.size() && pagina.registros.size() < cantidad; ++i)
        if (!soloNuevos || marcajes_[i].nuevo) pagina.registros.push_back(marcajes_[i].registro);
    pagina.siguiente = i;
    return pagina;
}

// `vistos` counts only the records that pass the filter. With five new records, saltar 2 and
// cantidad 2, the page holds storage indexes 2 and 1 and `siguiente` is 4.
TAlmacenMarcajes::TPagina TAlmacenMarcajes::PaginaInversa(std::size_t saltar, bool soloNuevos,
                                                          std::size_t cantidad) const {
    const std::lock_guard bloqueo(cerrojo_);
    TPagina pagina;
    std::size_t vistos = 0;
    for (auto it = marcajes_.rbegin(); it != marcajes_.rend() && pagina.registros.size() < cantidad; ++it) {
        if (soloNuevos && !it->nuevo) continue;
        if (vistos++ < saltar) continue;
        pagina.registros.push_back(it->registro);
    }
    pagina.siguiente = saltar + pagina.registros.size();
    return pagina;
}

std::size_t TAlmacenMarcajes::Total() const {
    const std::lock_guard bloqueo(cerrojo_);
    return marcajes_.size();
}

// Each bool adds 0 or 1.
std::size_t TAlmacenMarcajes::Nuevos() const {
    const std::lock_guard bloqueo(cerrojo_);
    std::size_t n = 0;
    for (const auto& m : marcajes_)
        n += m.nuevo;
    return n;
}

// Counts distinct user codes, not punches.
std::size_t TAlmacenMarcajes::Usuarios() const {
    const std::lock_guard bloqueo(cerrojo_);
    std::set<std::uint64_t> usuarios;
    for (const auto& m : marcajes_)
        usuarios.insert(m.registro.codigoUsuario);
    return usuarios.size();
}

std::size_t TAlmacenMarcajes::BorrarTodos() {
    const std::lock_guard bloqueo(cerrojo_);
    const std::size_t n = marcajes_.size();
    marcajes_.clear();
    Guardar();
    return n;
}

std::size_t TAlmacenMarcajes::LimpiarMarcas() {
    // SIZE_MAX acts as no limit, so every new mark is cleared.
    return LimpiarMarcas(SIZE_MAX);
}

// Clears from the oldest record forward and stops once n marks are cleared. With n = 0 nothing
// changes, but the state is still saved.
std::size_t TAlmacenMarcajes::LimpiarMarcas(std::size_t n) {
    const std::lock_guard bloqueo(cerrojo_);
    std::size_t limpiados = 0;
    for (auto& m : marcajes_) {
        if (limpiados == n) break;
        if (m.nuevo) {
            m.nuevo = false;
            ++limpiados;
        }
    }
    Guardar();
    return limpiados;
}

// The copy is made under the lock, so callers can read it without the mutex.
std::vector<TMarcajeEmulado> TAlmacenMarcajes::Instantanea() const {
    const std::lock_guard bloqueo(cerrojo_);
    return marcajes_;
}

void TAlmacenMarcajes::Guardar() const {
    // Without a state file the store lives in memory only.
    if (ficheroEstado_.empty()) return;
    // Written beside and renamed over, so a crash never leaves half a state file.
    const std::string temporal = ficheroEstado_ + ".tmp";
    {
        std::ofstream salida(temporal, std::ios::trunc);
        for (const auto& m : marcajes_)
            salida << LineaMarcaje(m.registro) << ';' << (m.nuevo ? 1 : 0) << '\n';
        if (!salida.flush()) return; // the previous state file stays as it was
    }
    std::error_code ec;
    // The error_code overload keeps a failed rename from throwing while the caller holds the
    // mutex.
    std::filesystem::rename(temporal, ficheroEstado_, ec);
}

} // namespace vts::anviz
