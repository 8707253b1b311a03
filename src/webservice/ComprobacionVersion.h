#pragma once
// The daily check for a newer version of the program, the notice it drives, and the two pages of
// the service's web site (download and help) opened in the desktop's browser.
#include "Arranque.h"
#include "DModPrincipal.h"
#include "Reloj.h"
#include "Transporte.h"

#include <functional>
#include <string>

namespace vts {

// The "new version" notice of the main window: hidden at every start, changed only by a check that
// obtained a version. The window reads Visible() or is told through the change function.
class TAvisoNuevaVersion {
  public:
    bool Visible() const { return visible_; }
    void Mostrar(bool visible);
    void AlCambiar(std::function<void(bool)> f) { alCambiar_ = std::move(f); }

  private:
    bool visible_ = false;
    std::function<void(bool)> alCambiar_;
};

struct TResultadoVersion {
    enum class EEstado {
        EnSincronizacion, // a run is in progress: nothing done
        YaComprobada,     // today's check already obtained a version: no request
        Fallida,          // no version obtained (silently): the next trigger tries again
        Comprobada,       // the notice was set from `version`
    };
    EEstado estado = EEstado::EnSincronizacion;
    std::string version;
    bool hayNuevaVersion = false;
};

// At most once per calendar day (FECHA_ULTIMA_COMPROBACION_VERSION, "yyyymmdd" of the clock's
// today compared as text) asks the service for the current version, shows the notice when it is
// later than this program's and hides it otherwise. Every failure is silent: no message, the
// notice and the stored date unchanged. The result is for front ends that report the outcome.
TResultadoVersion ComprobarNuevaVersion(TdmPrincipal& dm, const TReloj& reloj, const TValoresProceso& valores,
                                        const ws::TOpcionesTransporte& transporte, bool sincronizando,
                                        TAvisoNuevaVersion& aviso);

// Opens a web address; the desktop's browser in the program, a recorder in tests.
using TAbrirURL = std::function<void(const std::string&)>;

// Pages at the root of the service's web site (the host of the default service address).
std::string URLPaginaDescarga(const std::string& hostServicio);
std::string URLPaginaAyuda(const std::string& hostServicio);

// The clicks on the notice and on the help button. Neither needs the service; a failure to open
// the page is ignored.
void AbrirPaginaDescarga(const std::string& hostServicio, const TAbrirURL& abrir);
void AbrirPaginaAyuda(const std::string& hostServicio, const TAbrirURL& abrir);

} // namespace vts
