#pragma once
/*
 * The terminal library the synchroniser calls: ten functions with C linkage, spoken over the
 * terminals' TC_B protocol (TCP, serial line or USB serial line). Integers are 32-bit signed,
 * texts zero-terminated 8-bit strings, truth values non-zero for true.
 *
 * One connection at a time. Every function forwards to the one driver instance
 * (driver/DriverAnviz.h), whose mutex serialises calls from several threads; a call that needs a connection
 * fails with its failure value when none is open, when the link has dropped, or when `n` is not the terminal
 * number given at register time. Every wait is bounded by the time-outs of vts::anviz::ConfigurarDriver
 * (driver/TConfiguracionDriver.h): a silent terminal, a damaged answer or a dropped link ends as
 * the failure value, never as a hang. A register call closes any connection already open.
 *
 * The terminal number `n` is sent as the frame's device id (CH); 0 addresses any terminal and then
 * whatever id answers is accepted. Every register call confirms the link by asking the terminal
 * for its basic settings (0x30): a port that opens but has no terminal behind it, or a terminal
 * with another id, is a failed connection. When a communication password is set
 * (CKT_SetCommPassword), the register call signs in (0x04) before that; otherwise it never does,
 * since terminals without a password may not answer a sign-in at all.
 *
 * After a failure, CKT_GetLastError tells the cause apart.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the blocks the library fills: one clock record of a chunk, and the device record. */
enum { CKT_TAM_REGISTRO_RELOJ = 40, CKT_TAM_INFO_DISPOSITIVO = 60 };

/*
 * TCP to `direccion` ("host", "host:port", "[v6]" or "[v6]:port"; port 5010 when none is given).
 * Returns 1 when connected. Returns 0 only for local conditions: this machine could not get a
 * socket or a free local port (descriptor or port exhaustion). Returns -1 for everything else: a
 * null or malformed address, an unknown host, a refused or timed-out connection, or a terminal
 * that does not answer.
 */
int32_t CKT_RegisterNet(int32_t n, const char* direccion);
/* Serial line COM<puerto> (1..8), mapped to a device path by the driver settings (default
 * /dev/ttyS0../dev/ttyS7), raw 8N1 at the configured speed (default 9600). 1 connected, 0 not. */
int32_t CKT_RegisterSno(int32_t n, int32_t puerto);
/* Serial line at a device path (e.g. /dev/ttyUSB0), same settings as CKT_RegisterSno. */
int32_t CKT_RegisterSerial(int32_t n, const char* ruta);
/* No public document describes the PC-USB link of these terminals; it is treated as a USB serial
 * line at the configured path (default /dev/ttyUSB0), same settings as CKT_RegisterSno. The second
 * argument is ignored. 1 connected, 0 not. */
int32_t CKT_RegisterUSB(int32_t n, int32_t reservado);

/* The sign-in used by the following register calls: user name and password, up to 12 ASCII
 * characters each. A null or empty password means no sign-in. */
void CKT_SetCommPassword(const char* usuario, const char* clave);

/* 1 when the terminal answered. `registro60` (may be null) receives CKT_TAM_INFO_DISPOSITIVO bytes: the
 * firmware version text at offset 0, zero-padded, and zeros elsewhere. */
int32_t CKT_GetDeviceInfo(int32_t n, void* registro60);

/*
 * Start a download of the records held as new / of every record: reads the record count (0x3C)
 * and the first page of 25 (0x40 parameter 2 / 1), also when the count is 0 (records the count left
 * out still come). 1 and a fresh handle in *handle when both succeeded, 0 otherwise. A new start
 * replaces the download in progress. A page answered with RET 0x01 or 0x05 (how real terminals say
 * "nothing to deliver") or an empty page is the terminal's end of data; after a count of 0 it, or
 * even a failed page, is an empty download, not a failure.
 */
int32_t CKT_GetClockingNewRecordEx(int32_t n, int32_t* handle);
int32_t CKT_GetClockingRecordEx(int32_t n, int32_t* handle);

/*
 * Delivers the next pages as one chunk per call (up to the driver settings' pages per chunk).
 * *total = the count read at the start (new or all records); *cuenta = records in this chunk; *registros =
 * the chunk (null when *cuenta is 0), to be released with CKT_FreeMemory. Returns 0 when nothing was
 * delivered (time-out, damaged or refused page, dropped link, unknown handle, download already finished), 1
 * for the last chunk (possibly empty), 2 when more follow. A page that arrives damaged is asked for again
 * once (0x40 parameter 0x10). The download ends with the first short page or a page answered RET
 * 0x01/0x05 (the terminal's end of data): pages are asked for up to the start's total and on past it, so
 * records the count left out are delivered too; an end before the total is a download cut short. Full
 * pages still coming 1,000 records (or the total, when larger) past the total end it as anomalous. After a
 * failed page the download is over: every later call returns 0 (CKT_GetClockingRecordState tells why).
 * Records of 14
 * bytes and of 18 bytes (14 followed by 4 bytes of extra data, which are dropped) are read; the size is taken
 * from each answer.
 *
 * Chunk layout: CKT_TAM_REGISTRO_RELOJ-byte records back to back, integers little-endian.
 *   offset  0  uint8   verification byte as the terminal sent it: a bit mask (1 FP1, 2 FP2,
 *                      4 password, 8 card), high nibble possibly a finger index; never checked
 *   offset  1  uint8   record-type byte as sent (bit 7: the punch opened the door)
 *   offset  4  uint32  person number: the low 32 bits of the user code
 *   offset  8  int32   punch type: the attendance state, record-type byte & 0x0F (0..15)
 *   offset 12  uint64  the whole user code (up to 40 bits), always written. Codes wider than
 *                      32 bits must be read here: offset 4 alone would turn them into another
 *                      person's number.
 *   offset 20  char[20] "yyyy-mm-dd hh:nn:ss", zero-terminated: the terminal's own wall-clock
 *                      time, converted by calendar arithmetic only (no time zone applied).
 *   other bytes zero.
 */
int32_t CKT_GetClockingRecordProgress(int32_t handle, int32_t* total, int32_t* cuenta, void** registros);

/*
 * How the download `handle` went, once its polls are over:
 *   CKT_DESCARGA_COMPLETA    every record announced, and any after them, up to the terminal's end
 *   CKT_DESCARGA_INCOMPLETA  cut short: a page failed (twice when damaged), a page's count did not
 *                            match its length, the link dropped, or the terminal's end came before
 *                            the announced count; what arrived was delivered
 *   CKT_DESCARGA_ANOMALA     the terminal delivered a record twice, a page equal to the previous
 *                            one, or full pages far past its count; *detalle = CKT_ANOMALIA_
 *   CKT_DESCARGA_FORMATO     records of an unsupported size; *detalle = the size in bytes; nothing
 *                            of that page was delivered
 *   CKT_DESCARGA_EN_CURSO    polls remain; CKT_DESCARGA_DESCONOCIDA: not the latest download
 * *entregados = records delivered, *anunciados = the record count read at the start (any may be null).
 */
int32_t CKT_GetClockingRecordState(int32_t handle, int32_t* detalle, int32_t* entregados,
                                   int32_t* anunciados);

enum {
    CKT_DESCARGA_DESCONOCIDA = -1,
    CKT_DESCARGA_EN_CURSO = 0,
    CKT_DESCARGA_COMPLETA = 1,
    CKT_DESCARGA_INCOMPLETA = 2,
    CKT_DESCARGA_ANOMALA = 3,
    CKT_DESCARGA_FORMATO = 4,
};
enum {
    CKT_ANOMALIA_REGISTRO_REPETIDO = 1,
    CKT_ANOMALIA_MAS_QUE_ANUNCIADOS = 2,
    CKT_ANOMALIA_PAGINA_REPETIDA = 3
};

/* Releases a chunk; null is ignored. */
void CKT_FreeMemory(void* registros);

/*
 * Clears new-record marks; `tipo` must be 1 (the second argument), `reservado` is ignored.
 * A punch made on the terminal while a download ran must stay new, so after a download of new
 * records was started on this connection (successfully or not) only the records that download
 * delivered are cleared (0x4E type 2, N = records delivered; the terminal clears the first N new
 * records, which are the ones delivered); with nothing delivered, or after a download cut short, anomalous
 * or unreadable (CKT_DESCARGA_INCOMPLETA / _ANOMALA / _FORMATO), nothing is sent and 0 is returned, and a
 * second call clears nothing more. With no such download on this connection every
 * mark is cleared (0x4E type 1). Returns the count the terminal reports as cleared, or -1 on
 * failure (no connection, refused, no answer).
 */
int32_t CKT_ClearClockingRecord(int32_t n, int32_t tipo, int32_t reservado);

/* The terminal's wall clock (0x38) as "yyyy-mm-dd hh:nn:ss" in `texto20` (20 bytes, zero-terminated),
 * and setting it (0x39) from the same form. 1 done, 0 not. */
int32_t CKT_GetDeviceClock(int32_t n, char* texto20);
int32_t CKT_SetDeviceClock(int32_t n, const char* texto);

/* Closes the connection and forgets the download state; harmless when nothing is open. */
void CKT_Disconnect(void);

/*
 * The cause of the latest failure of a call above, with an English description in `texto` (`tam`
 * bytes, zero-terminated, cut when longer; may be null). CKT_ERROR_NINGUNO after a success.
 */
int32_t CKT_GetLastError(char* texto, int32_t tam);

enum {
    CKT_ERROR_NINGUNO = 0,
    CKT_ERROR_DIRECCION = 1,          /* malformed address or unknown port name */
    CKT_ERROR_HOST_DESCONOCIDO = 2,   /* the host name does not resolve */
    CKT_ERROR_CONEXION_RECHAZADA = 3, /* nobody listens at the address */
    CKT_ERROR_TIEMPO_CONEXION = 4,    /* the connection timed out */
    CKT_ERROR_INALCANZABLE = 5,       /* no route to the host */
    CKT_ERROR_LOCAL = 6,              /* no socket or local port on this machine */
    CKT_ERROR_SIN_RESPUESTA = 7,      /* the link is up but terminal n does not answer */
    CKT_ERROR_IDENTIFICACION = 8,     /* the terminal refused the sign-in */
    CKT_ERROR_REQUIERE_CLAVE = 9,     /* the terminal refused commands without a sign-in */
    CKT_ERROR_DISPOSITIVO_NO_EXISTE = 10,
    CKT_ERROR_PERMISO = 11,      /* no permission on the serial device */
    CKT_ERROR_NO_ES_SERIE = 12,  /* the path is not a serial line */
    CKT_ERROR_SIN_CONEXION = 13, /* no connection open, or it dropped */
    CKT_ERROR_OTRO = 14,
};

#ifdef __cplusplus
}
#endif
