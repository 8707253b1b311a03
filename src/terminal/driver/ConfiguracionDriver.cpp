/*
 * Keeps one process-wide driver configuration behind a mutex: ConfigurarDriver replaces it whole,
 * and ConfiguracionActual returns a copy, so no reader ever sees a half-written configuration.
 */
#include "ConfiguracionDriver.h"

#include <mutex>

namespace vts::anviz {

namespace {

std::mutex& Cerrojo() {
    static std::mutex m;
    return m;
}

TConfiguracionDriver& Actual() {
    static TConfiguracionDriver c;
    return c;
}

} // namespace

void ConfigurarDriver(const TConfiguracionDriver& configuracion) {
    const std::lock_guard bloqueo(Cerrojo());
    Actual() = configuracion;
}

TConfiguracionDriver ConfiguracionActual() {
    const std::lock_guard bloqueo(Cerrojo());
    return Actual();
}

} // namespace vts::anviz
