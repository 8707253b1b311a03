#include "ConfiguracionDriver.h"

#include <mutex>

namespace vts::anviz {

namespace {

std::mutex& Cerrojo() {
    static std::mutex m;
    return m;
}

ConfiguracionDriver& Actual() {
    static ConfiguracionDriver c;
    return c;
}

} // namespace

void ConfigurarDriver(const ConfiguracionDriver& configuracion) {
    const std::lock_guard bloqueo(Cerrojo());
    Actual() = configuracion;
}

ConfiguracionDriver ConfiguracionActual() {
    const std::lock_guard bloqueo(Cerrojo());
    return Actual();
}

} // namespace vts::anviz
