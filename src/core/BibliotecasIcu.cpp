// Where the embedded engine finds the ICU libraries.
//
// The engine looks for ICU by trying some 150 versioned names in turn until one loads, once in
// every process that opens a store: libicuuc.so.5, .so.5_2, .so.52, then .so.4, .so.4_19, .so.419
// and on through the 4.x, 5.x, 6.x and 7.x numbers (ICU 72 is its 7.2). Each name no installed
// library has costs the dynamic loader a walk of every library directory and a fresh mapping of
// its cache, whose unmapping interrupts the process's other threads: about 40 ms of every program
// that opens a store, more than a third of a short CLI command, nearly all of it kernel time.
//
// This process already has its ICU loaded (Qt's), so a bare ICU name is looked up in that
// library's directory alone: the version already loaded is matched at once, and a name that is
// not there fails at its first open, with the loader's own message. Every other name, and every
// ICU name in a process without ICU, goes to the loader unchanged.
//
// The programs export this dlopen (see the core's link options), so that the engine's calls reach
// it ahead of the C library's.

#include <atomic>
#include <dlfcn.h>
#include <link.h>
#include <new>
#include <string>
#include <string_view>

namespace {

using TDlopen = void* (*)(const char*, int);

TDlopen DlopenSiguiente() {
    // Resolved again by a racing first call: the same answer either way, and no lock held here
    // while the loader may run a library's constructor that calls dlopen.
    static std::atomic<TDlopen> siguiente{nullptr};
    TDlopen f = siguiente.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
        siguiente.store(f, std::memory_order_release);
    }
    return f;
}

bool EsNombreIcu(std::string_view nombre) {
    return nombre.find('/') == std::string_view::npos &&
           (nombre.starts_with("libicuuc.so") || nombre.starts_with("libicui18n.so"));
}

// The directory of the ICU common library this process has loaded, with its trailing '/', or empty.
// The callback only points into the loader's own name of the library (which stays loaded), so that
// nothing can throw while the loader's lock is held.
std::string_view DirectorioIcuCargado() {
    std::string_view directorio;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* datos) -> int {
            const std::string_view ruta = info->dlpi_name ? info->dlpi_name : "";
            const auto barra = ruta.rfind('/');
            if (barra == std::string_view::npos || !ruta.substr(barra + 1).starts_with("libicuuc.so."))
                return 0;
            *static_cast<std::string_view*>(datos) = ruta.substr(0, barra + 1);
            return 1;
        },
        &directorio);
    return directorio;
}

} // namespace

extern "C" void* dlopen(const char* fichero, int modo) noexcept {
    const TDlopen siguiente = DlopenSiguiente();
    if (!siguiente) return nullptr;
    if (fichero && EsNombreIcu(fichero)) {
        try {
            if (const std::string_view directorio = DirectorioIcuCargado(); !directorio.empty())
                return siguiente((std::string(directorio) + fichero).c_str(), modo);
        } catch (const std::bad_alloc&) {
            // The loader searches as usual.
        }
    }
    return siguiente(fichero, modo);
}
