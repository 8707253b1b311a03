#pragma once
// One function per scenario; each runs in its own process and reports through Anotar.
#include "Medida.h"

namespace vts::bench {

void CrearBD(const TOpciones& op); // --bd
// B1, B2, B2w: the download phase from the emulator at --puerto (--anticipar 0: no read-ahead)
void Descarga(const TOpciones& op);
// B2w's reference: every page of the --n new records at --puerto read and dropped, nothing stored
void Paginas(const TOpciones& op);
void Insercion(const TOpciones& op);  // B1's reference: --n rows, one transaction, one prepared insert
void Consultas(const TOpciones& op);  // B2's reference: --n indexed point look-ups, one transaction
void Envio(const TOpciones& op);      // B3: the send phase to the simulator at --puerto (--ca its cert)
void Transporte(const TOpciones& op); // the transport alone: the same request bodies, prebuilt, posted
// B3's reference: those posts, and for each answer one prepared update per punch and one commit
// through the engine's client API
void TransporteMotor(const TOpciones& op);
void Relleno(const TOpciones& op);        // history of --marcajes punches over --terminales terminals
void Estado(const TOpciones& op);         // B4: the status fields of every terminal
void Busqueda(const TOpciones& op);       // B5: "Error" search of one terminal, count and first 100 rows
void Bloqueo(const TOpciones& op);        // the run lock of --bd: take, let go, after a kill -9 of its holder
void BloqueoTitular(const TOpciones& op); // holds the run lock of --bd until killed
void Informe(const TOpciones& op);        // the table and the JSON file from the collected figures

} // namespace vts::bench
