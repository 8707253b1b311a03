#pragma once
/*
 * The terminal library the synchroniser calls: ten functions with C linkage, spoken over the
 * terminals' TC_B protocol (TCP, serial line or USB serial line). Integers are 32-bit signed,
 * texts zero-terminated 8-bit strings, truth values non-zero for true.
 *
 * One connection at a time. The state is global and guarded by a mutex, so calls from several
 * threads are serialised; a call that needs a connection fails with its failure value when none
 * is open, when the link has dropped, or when `n` is not the terminal number given at register
 * time. Every wait is bounded by the time-outs of vts::anviz::ConfigurarDriver
 * (driver/ConfiguracionDriver.h): a silent terminal, a damaged answer or a dropped link ends as
 * the failure value, never as a hang. A register call closes any connection already open.
 *
 * The terminal number `n` is sent as the frame's device id (CH); 0 addresses any terminal and then
 * whatever id answers is accepted. Every register call confirms the link by asking the terminal
 * for its basic settings (0x30): a port that opens but has no terminal behind it, or a terminal
 * with another id, is a failed connection.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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
/* No public document describes the PC-USB link of these terminals; it is treated as a USB serial
 * line at the configured path (default /dev/ttyUSB0), same settings as CKT_RegisterSno. The second
 * argument is ignored. 1 connected, 0 not. */
int32_t CKT_RegisterUSB(int32_t n, int32_t reservado);

/* 1 when the terminal answered. `registro60` (may be null) receives 60 bytes: the firmware
 * version text at offset 0, zero-padded, and zeros elsewhere. */
int32_t CKT_GetDeviceInfo(int32_t n, void* registro60);

/*
 * Start a download of the records held as new / of every record: reads the record count (0x3C)
 * and the first page of 25 (0x40 parameter 2 / 1). 1 and a fresh handle in *handle when both
 * succeeded, 0 otherwise. A new start replaces the download in progress.
 */
int32_t CKT_GetClockingNewRecordEx(int32_t n, int32_t* handle);
int32_t CKT_GetClockingRecordEx(int32_t n, int32_t* handle);

/*
 * Delivers one page per call. *total = the count read at the start (new or all records);
 * *cuenta = records in this chunk; *registros = the chunk (null when *cuenta is 0), to be released
 * with CKT_FreeMemory. Returns 0 when nothing was delivered (time-out, damaged or refused page,
 * dropped link, unknown handle, download already finished), 1 for the last chunk (possibly empty),
 * 2 when more follow. A page that arrives damaged is asked for again once (0x40 parameter 0x10).
 * The download ends with the first short page or once the start's total has been delivered;
 * records past it stay new on the terminal. After a failed page the download is over: every later
 * call returns 0.
 *
 * Chunk layout: 40-byte records back to back, integers little-endian.
 *   offset  0  uint8   verification code of the punch, as the terminal sent it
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

/* Releases a chunk; null is ignored. */
void CKT_FreeMemory(void* registros);

/*
 * Clears new-record marks; `tipo` must be 1 (the second argument), `reservado` is ignored.
 * A punch made on the terminal while a download ran must stay new, so after a download of new
 * records was started on this connection (successfully or not) only the records that download
 * delivered are cleared (0x4E type 2, N = records delivered; the terminal clears the first N new
 * records, which are the ones delivered); with nothing delivered nothing is sent and 0 is
 * returned, and a second call clears nothing more. With no such download on this connection every
 * mark is cleared (0x4E type 1). Returns the count the terminal reports as cleared, or -1 on
 * failure (no connection, refused, no answer).
 */
int32_t CKT_ClearClockingRecord(int32_t n, int32_t tipo, int32_t reservado);

/* Closes the connection and forgets the download state; harmless when nothing is open. */
void CKT_Disconnect(void);

#ifdef __cplusplus
}
#endif
