// The C functions of the terminal library, each forwarding to the one driver instance.
#include "AnvizAtt.h"

#include "driver/DriverAnviz.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using vts::anviz::Driver;

extern "C" {

int32_t CKT_RegisterNet(int32_t n, const char* direccion) {
    return Driver().RegistrarRed(n, direccion);
}

int32_t CKT_RegisterSno(int32_t n, int32_t puerto) {
    return Driver().RegistrarCom(n, puerto);
}

int32_t CKT_RegisterSerial(int32_t n, const char* ruta) {
    // A null path is passed on as an empty one.
    return Driver().RegistrarSerie(n, ruta ? ruta : "");
}

// The second argument is dropped, as the header states.
int32_t CKT_RegisterUSB(int32_t n, int32_t /*reservado*/) {
    return Driver().RegistrarUsb(n);
}

void CKT_SetCommPassword(const char* usuario, const char* clave) {
    // Null pointers become empty texts; an empty password means no sign-in.
    Driver().FijarCredencial(usuario ? usuario : "", clave ? clave : "");
}

int32_t CKT_GetDeviceInfo(int32_t n, void* registro60) {
    return Driver().InfoDispositivo(n, registro60);
}

int32_t CKT_GetClockingNewRecordEx(int32_t n, int32_t* handle) {
    // The final flag picks a download of new records (true) or of every record (false).
    return Driver().IniciarDescarga(n, handle, true);
}

int32_t CKT_GetClockingRecordEx(int32_t n, int32_t* handle) {
    return Driver().IniciarDescarga(n, handle, false);
}

int32_t CKT_GetClockingRecordProgress(int32_t handle, int32_t* total, int32_t* cuenta, void** registros) {
    return Driver().Progreso(handle, total, cuenta, registros);
}

int32_t CKT_GetClockingRecordState(int32_t handle, int32_t* detalle, int32_t* entregados,
                                   int32_t* anunciados) {
    return Driver().EstadoDescarga(handle, detalle, entregados, anunciados);
}

void CKT_FreeMemory(void* registros) {
    // std::free ignores null, so a chunk of count 0 may be passed.
    std::free(registros);
}

int32_t CKT_ClearClockingRecord(int32_t n, int32_t tipo, int32_t /*reservado*/) {
    return Driver().BorrarMarcas(n, tipo);
}

int32_t CKT_GetDeviceClock(int32_t n, char* texto20) {
    return Driver().LeerRelojTerminal(n, texto20);
}

int32_t CKT_SetDeviceClock(int32_t n, const char* texto) {
    return Driver().FijarRelojTerminal(n, texto);
}

void CKT_Disconnect(void) {
    Driver().Desconectar();
}

int32_t CKT_GetLastError(char* texto, int32_t tam) {
    std::string t;
    const int32_t codigo = Driver().UltimoError(t);
    // Copies at most tam-1 bytes and always terminates. For example, a 9-character text with tam 5
    // yields its first four characters. The code is returned even when texto is null or tam is 0.
    if (texto && tam > 0) {
        const std::size_t n = std::min(t.size(), static_cast<std::size_t>(tam) - 1);
        std::memcpy(texto, t.data(), n);
        texto[n] = '\0';
    }
    return codigo;
}

} // extern "C"
