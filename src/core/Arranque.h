#pragma once
// Start-up shared by the desktop program and the CLI: find the database beside the executable,
// connect, bring an older store's schema up to date, read the settings into the process-wide values
// and open the table cursors.
#include "Periodo.h"
#include "Resultado.h"
#include "Version.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vts {

class TdmPrincipal;
class TInteraccion;
struct TAjustesImplementador;

inline constexpr const char* kNombreBaseDatos = "VelTiempoSync.gdb";

// Values set at start-up and read by the subsystems for the whole run.
struct TValoresProceso {
    std::string RutaAplicacion;
    std::string RutaBaseDatos; // the store that start-up opened
    std::string URLBaseWS;
    int32_t PeriodoActualizacion = kPeriodoPorDefecto;
    std::string CompanyId;
    std::string CompanyCtrl;
    // Why a stored CompanyCtrl could not be opened (key file lost, untrusted or another key); while
    // set, CompanyCtrl is empty and nothing that needs it may be sent.
    std::string ErrorCompanyCtrl;
};

// What keeps the engine from opening (or creating) the store at `ruta`, read from the file itself
// and the engine's own text: a failure whose text is the cause in the operator's words (an empty
// file, not a database, damaged or cut short, no permission, a read-only file system, an engine
// version it does not know, a server that refuses); a success when neither names a cause.
TResultado<void> ProblemaApertura(const std::filesystem::path& ruta, const std::string& textoMotor);

// Whether this user can read the installation's settings `ini` (or they do not exist); if not (the
// folder or the file is its group's and the user is not in it), the operator's text naming the
// group and what the administrator does.
TResultado<void> ProblemaAjustes(const std::filesystem::path& ini);

class TArranque {
  public:
    // The store named by the settings (a relative path taken from the configuration directory),
    // else VelTiempoSync.gdb beside the executable.
    static std::filesystem::path RutaAlmacen(const TAjustesImplementador& ajustes);

    // `rutaBaseDatos` empty: RutaAlmacen(ajustes). Prepares the embedded engine for it. Shows the
    // start-up messages through `ui`; a failure (the program must end) carries the last text it
    // showed or, when the operator declined to create a missing store, that it was not created.
    // Calculated fields of the cursors (the terminal status fields) are defined by the caller before
    // this opens them.
    // `ofrecerCrear` (the desktop program): a missing store is offered to be created from the schema
    // script, naming its path, where this user may write; else what to do is said.
    static TResultado<void> Iniciar(TdmPrincipal& dm, TInteraccion& ui, const TAjustesImplementador& ajustes,
                                    TValoresProceso& valores, std::filesystem::path rutaBaseDatos = {},
                                    bool ofrecerCrear = false);
    // The question and the creation behind `ofrecerCrear`: a success once the store exists. A
    // failure carries the error it showed (the engine's own text goes to the log), or, when the
    // operator declines, says that the store was not created (nothing more is shown).
    static TResultado<void> CrearAlmacenPreguntando(TInteraccion& ui, const TAjustesImplementador& ajustes,
                                                    const std::filesystem::path& ruta);

    // The operator's settings kept in the store (the service address, the period, the company codes)
    // into `valores`; a company control code that cannot be opened leaves ErrorCompanyCtrl set.
    // Throws TErrorBD when the store cannot be read.
    static void LeerValoresGuardados(TdmPrincipal& dm, const TAjustesImplementador& ajustes,
                                     TValoresProceso& valores);

    // Loads the synchronisation period (rewriting an empty stored value as "5") and returns the
    // timer interval in milliseconds, which can exceed 32 bits.
    static int64_t LeerPeriodoActualizacion(TdmPrincipal& dm, TValoresProceso& valores);
};

} // namespace vts
