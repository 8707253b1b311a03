#pragma once
// The terminal cursor's derived status fields and the choice of status image per grid cell.
#include "Valor.h"

#include <QLocale>

#include <string>
#include <string_view>

namespace vts {

class TdmPrincipal;
class TTablaCursor;

// Locale short date, a blank and the locale long time (without zone); the time is left out at
// exactly midnight. Null gives empty text.
std::string TextoFechaHora(const TValor& valor, const QLocale& locale);

// The operator's locale for dates: the system's (LC_ALL, else LC_TIME, else LANG), or Spanish
// (Spain), this product's language, when that names none (unset, C or POSIX).
QLocale LocaleOperador();

// Defines the calculated fields of tbTerminales and the calculation that fills them: the six
// status fields and CRECHAZADOS, the row's punches the service refused. The punch counts of every
// row come from one statement per read of the cursor's rows (opening, refresh). Call before the
// cursor is opened.
void InstalarCamposEstado(TdmPrincipal& dm, const QLocale& locale = LocaleOperador());

enum class EImagenEstado { Ninguna, Activo, NoActivo, Config, OK, Error };

// The image that the grid paints into the cell of `campo` for the cursor's current row.
EImagenEstado ImagenCelda(const TTablaCursor& tb, std::string_view campo);
// "Activo", "No Activo", "Falta configuración", "OK", "ERROR", or empty.
const char* TextoImagen(EImagenEstado imagen);
// The picture of an image among the desktop program's resources (16 x 16 SVG), or empty.
const char* RecursoImagen(EImagenEstado imagen);
// Whether an inactive terminal has what it needs to be activated: TerminalConfigurado
// (RepositorioTerminales.h).

} // namespace vts
