/*
 * Turns each diagnostic into one timestamped line and hands it to a replaceable sink, or to
 * standard error when none is set. The sink sits in a function-local shared_ptr behind a
 * function-local mutex. Registrar copies that pointer under the lock and calls the sink after
 * releasing it, while the minimum level is an atomic checked without the lock. SumideroFichero
 * builds a sink that appends to a size-rotated file and falls back to standard error, keeping its
 * own mutex and failure flag.
 */
#include "Diagnostico.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace vts::diag {
namespace {

// Function-local statics are built on first use, so a report made during another file's static
// initialisation still finds them.
std::mutex& MutexSumidero() {
    static std::mutex m;
    return m;
}

std::shared_ptr<TSumidero>& SumideroActual() {
    static std::shared_ptr<TSumidero> s;
    return s;
}

std::atomic<int> nivelMinimo{static_cast<int>(ENivel::Info)};

const char* NombreNivel(ENivel n) {
    switch (n) {
    case ENivel::Depuracion:
        return "DEPURACION";
    case ENivel::Info:
        return "INFO";
    case ENivel::Aviso:
        return "AVISO";
    case ENivel::Error:
        return "ERROR";
    }
    return "?";
}

} // namespace

std::string FormatearLinea(ENivel nivel, std::string_view paso, std::string_view texto) {
    const auto ahora = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(ahora);
    // Only the sub-second part is kept, e.g. 1234567 ms since the epoch gives 567.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(ahora.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char marca[40];
    std::strftime(marca, sizeof marca, "%Y-%m-%dT%H:%M:%S", &local);
    char conMs[48];
    // Three digits with leading zeros, so 7 ms prints as ".007".
    std::snprintf(conMs, sizeof conMs, "%s.%03d", marca, static_cast<int>(ms));
    std::string linea = conMs;
    linea += ' ';
    linea += NombreNivel(nivel);
    linea += ' ';
    linea += paso;
    linea += ": ";
    // One event, one line: a multi-line engine text stays on it.
    for (char c : texto)
        linea += (c == '\n' || c == '\r') ? ' ' : c;
    return linea;
}

void Registrar(ENivel nivel, std::string_view paso, std::string_view texto) {
    // Levels compare by their numeric value: with the default Info (1), Depuracion (0) returns
    // here before any locking or formatting.
    if (static_cast<int>(nivel) < nivelMinimo.load()) return;
    std::shared_ptr<TSumidero> s;
    {
        const std::lock_guard<std::mutex> bloqueo(MutexSumidero());
        // The copy keeps the sink alive even if FijarSumidero replaces it before the call below.
        s = SumideroActual();
    }
    const std::string linea = FormatearLinea(nivel, paso, texto);
    try {
        // The sink runs without the lock held, so it may itself report.
        if (s && *s) {
            (*s)(nivel, linea);
        } else {
            // Taken both when no sink was set and when the stored function is empty.
            std::fprintf(stderr, "%s\n", linea.c_str());
        }
    } catch (...) {
        // Reporting must never turn a handled failure into a new one.
    }
}

std::string TextoExcepcionActual() {
    try {
        // Rethrows the exception in flight; called outside a catch block there is none, and this
        // throw calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

TSumidero FijarSumidero(TSumidero sumidero) {
    const std::lock_guard<std::mutex> bloqueo(MutexSumidero());
    std::shared_ptr<TSumidero> anterior = std::move(SumideroActual());
    // An empty function is stored as null, which makes Registrar fall back to standard error.
    SumideroActual() = sumidero ? std::make_shared<TSumidero>(std::move(sumidero)) : nullptr;
    // Returns an empty function when no sink had been set.
    return anterior ? *anterior : TSumidero();
}

void FijarNivelMinimo(ENivel nivel) {
    nivelMinimo.store(static_cast<int>(nivel));
}

ENivel NivelMinimo() {
    return static_cast<ENivel>(nivelMinimo.load());
}

TSumidero SumideroFichero(std::string ruta, long long bytesMaximos) {
    struct TEstadoDiagnostico {
        std::mutex mutex;
        bool fallando = false; // the file's failure has been reported and not yet mended
    };
    // Shared by every copy of the returned function, so copies serialise their writes and share
    // one failure flag.
    auto estado = std::make_shared<TEstadoDiagnostico>();
    return [ruta = std::move(ruta), bytesMaximos, estado](ENivel, const std::string& linea) {
        const std::lock_guard<std::mutex> bloqueo(estado->mutex);
        std::error_code ec;
        // A missing file sets ec and skips rotation. With the default 1 << 20, a file of 1048576
        // bytes or more becomes ruta.1 before this line is written. A failed rename is ignored and
        // the line goes to the same file.
        const auto tam = std::filesystem::file_size(ruta, ec);
        if (!ec && static_cast<long long>(tam) >= bytesMaximos)
            std::filesystem::rename(ruta, ruta + ".1", ec);
        // Cleared so that causa reflects only the open; zero leads to the text "write failed".
        errno = 0;
        std::ofstream f(ruta, std::ios::app);
        const int causa = errno;
        if (f) f << linea << '\n' << std::flush;
        if (f) {
            // Reset on success so that a later failure is reported again.
            estado->fallando = false;
            return;
        }
        // A log nobody can read hides every failure: the first line that cannot be written says so
        // on standard error, and the lines go there until the file works again.
        if (!estado->fallando) {
            estado->fallando = true;
            std::fprintf(stderr, "%s\n",
                         FormatearLinea(ENivel::Error, "registro",
                                        "cannot write the log file " + ruta + ": " +
                                            (causa ? std::strerror(causa) : "write failed") +
                                            "; the log goes to standard error meanwhile")
                             .c_str());
        }
        std::fprintf(stderr, "%s\n", linea.c_str());
    };
}

} // namespace vts::diag
