#pragma once
// Reaching the current terminal: its connection data, the terminal number, the connection by the
// row's connection type, the terminal's time texts, and the driver's settings. Every library call
// goes through TBibliotecaAnviz, whose default is the real CKT_ functions, so that tests can script
// the library's answers.
#include "FechaHora.h"

#include <cstdint>
#include <string>

namespace vts {

class TTablaCursor;
struct TAjustesImplementador;
struct TConfiguracionTerminal;

inline constexpr const char* kTipoAnviz = "ANVIZ";

// The library functions. Each method calls the CKT_ function of the same name.
class TBibliotecaAnviz {
  public:
    virtual ~TBibliotecaAnviz() = default;
    virtual int32_t RegisterNet(int32_t n, const char* direccion);
    virtual int32_t RegisterSno(int32_t n, int32_t puerto);
    virtual int32_t RegisterSerial(int32_t n, const char* ruta);
    virtual void SetCommPassword(const char* usuario, const char* clave);
    virtual int32_t RegisterUSB(int32_t n, int32_t reservado);
    virtual int32_t GetDeviceInfo(int32_t n, void* registro60);
    virtual int32_t GetClockingNewRecordEx(int32_t n, int32_t* handle);
    virtual int32_t GetClockingRecordEx(int32_t n, int32_t* handle);
    virtual int32_t GetClockingRecordProgress(int32_t handle, int32_t* total, int32_t* cuenta,
                                              void** registros);
    virtual int32_t GetClockingRecordState(int32_t handle, int32_t* detalle, int32_t* entregados,
                                           int32_t* anunciados);
    virtual void FreeMemory(void* registros);
    virtual int32_t ClearClockingRecord(int32_t n, int32_t tipo, int32_t reservado);
    virtual int32_t GetDeviceClock(int32_t n, char* texto20);
    virtual int32_t SetDeviceClock(int32_t n, const char* texto);
    virtual void Disconnect();
    // The cause of the latest failure (CKT_ERROR_ value) and its description.
    virtual int32_t GetLastError(std::string& texto);

    // Whether GetClockingRecordProgress and FreeMemory may be called from a thread other than the
    // caller's, while the caller goes on with other work (a download then asks for the next chunk
    // while it stores the current one). The real functions may: the driver serialises every call.
    // A library whose polls run the caller's own work (a script with hooks into the store) says
    // no, and the download then polls in sequence on the calling thread.
    virtual bool SondeoDesdeOtroHilo() const { return true; }
};

// The real library.
TBibliotecaAnviz& BibliotecaAnviz();

// Ends the connection when the scope ends, however it ends.
class TDesconexionAlSalir {
  public:
    explicit TDesconexionAlSalir(TBibliotecaAnviz& biblioteca) : biblioteca_(biblioteca) {}
    ~TDesconexionAlSalir();
    TDesconexionAlSalir(const TDesconexionAlSalir&) = delete;
    TDesconexionAlSalir& operator=(const TDesconexionAlSalir&) = delete;

  private:
    TBibliotecaAnviz& biblioteca_;
};

// The sign-in of a terminal with a communication password; empty password: no sign-in.
struct TCredencialTerminal {
    std::string usuario, clave;
};

// The connection data of one terminal row, copied so that an operation keeps working on the
// terminal it began with while the cursor moves.
struct TDatosTerminal {
    int32_t id = 0;                 // the row's ID; stored punches refer to it
    std::string tipoTerminal;       // a terminal type's code
    std::string idTerminal;         // the terminal number as text
    std::string tipoConexion;       // "IP", "COM" or "USB"
    std::string direccionConexion;  // IP[:PORT], a COM port or a device path
    TCredencialTerminal credencial; // not in the row: see AjustesTerminal.h

    // The cursor's current row, or its pending edit.
    static TDatosTerminal De(const TTablaCursor& tbTerminales);
    static TDatosTerminal De(const TConfiguracionTerminal& configuracion);
    bool EsAnviz() const { return tipoTerminal == kTipoAnviz; }
    int32_t Numero() const;
};

// The text as a decimal 32-bit integer; 0 when it is not one.
[[nodiscard]] int32_t NumeroTerminal(const std::string& idTerminal);
// The form a terminal number is entered in: decimal digits only, from 0 to kNumeroTerminalMaximo.
[[nodiscard]] bool EsNumeroTerminalValido(const std::string& texto);

// Opens the connection the row describes. Empty text: connected, or nothing to connect (a type
// other than ANVIZ, or no known connection type); otherwise the message to record or show: the
// fixed connection text, followed in brackets by the operator's words for the cause when the library
// names one (DescripcionFalloConexion), so that the grid tells a refused connection, a time-out, an
// unknown host and a refused password apart. The
// caller ends a successful connection with Disconnect. A COM address that is a device path
// ("/dev/ttyUSB0") opens that device. `causa`, when given, receives the library's description of
// why the connection failed (refused, timed out, host not found, no answer from the terminal, ...)
// for the log and the CLI, which the row's own text does not carry.
[[nodiscard]] std::string ConectarTerminal(const TDatosTerminal& terminal,
                                           TBibliotecaAnviz& biblioteca = BibliotecaAnviz(),
                                           std::string* causa = nullptr);

// The operator's words for a CKT_ERROR_ cause of a failed connection ("conexión rechazada",
// "tiempo de espera agotado", "nombre de equipo desconocido", ...), or empty for none.
[[nodiscard]] const char* DescripcionFalloConexion(int32_t codigo);

inline constexpr const char* kClaveComunicacionRechazada =
    "ERROR AL CONECTAR: EL TERMINAL HA RECHAZADO LA CLAVE DE COMUNICACIÓN";

// "yyyy-mm-dd hh:nn:ss" (or with "/" in the date) as a day count; a part that cannot be read
// counts as 0, so this never fails.
[[nodiscard]] TFechaHora FechaHoraTerminal(const std::string& texto);

// Hands the serial device paths, line speed and time-outs of the implementer's settings to the
// driver. Must run before the first library call.
void ConfigurarDriver(const TAjustesImplementador& ajustes);

} // namespace vts
