/*
 * Runs one command exchange on a terminal link. It drops stale input and resets the frame reader,
 * sends the command, then feeds received bytes to the reader until a frame answers this device and
 * command, the deadline passes or the link closes. A failed send or a closed link marks the
 * session dropped, after which every call fails at once without touching the transport.
 */
#include "SesionAnviz.h"

#include <chrono>

namespace vts::anviz {

TSesionAnviz::TSesionAnviz(std::unique_ptr<TTransporte> transporte, std::uint32_t dispositivo,
                           int msRespuesta)
    : transporte_(std::move(transporte)), dispositivo_(dispositivo), msRespuesta_(msRespuesta) {}

EResultadoComando TSesionAnviz::Ejecutar(std::uint8_t comando, std::span<const std::uint8_t> datos,
                                         std::size_t maxDatos, TTrama& respuesta) {
    if (caida_ || !transporte_) return EResultadoComando::EnlaceCaido;
    transporte_->DescartarEntrada();
    lector_.Vaciar();
    lector_.FijarMaxDatos(maxDatos);

    // One deadline covers the send and every read, so unrelated frames arriving cannot stretch the
    // wait past msRespuesta_.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(msRespuesta_);
    if (!transporte_->Enviar(ConstruirComando(dispositivo_, comando, datos), msRespuesta_)) {
        caida_ = true;
        return EResultadoComando::EnlaceCaido;
    }
    std::vector<std::uint8_t> entrada;
    for (;;) {
        // Frames already buffered are drained before waiting for more bytes.
        while (auto evento = lector_.Siguiente()) {
            const bool esNuestra = EsCabeceraDeRespuesta(evento->trama, dispositivo_, comando);
            switch (evento->tipo) {
            case EEventoLectura::Trama:
                switch (ValidarRespuesta(evento->trama, dispositivo_, comando)) {
                case EValidacion::Valida:
                    respuesta = std::move(evento->trama);
                    return EResultadoComando::Correcto;
                case EValidacion::ErrorTerminal:
                    respuesta = std::move(evento->trama); // the caller may read its RET
                    return EResultadoComando::ErrorTerminal;
                default:
                    break; // another terminal's frame or an unsolicited one: not our answer
                }
                break;
            case EEventoLectura::CrcErroneo:
            case EEventoLectura::LongitudExcesiva:
                // A damaged frame whose header names our answer is that answer; a stray 0xA5 in
                // noise is not, so the reader just moves on.
                if (esNuestra) return EResultadoComando::TramaDanada;
                break;
            }
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now())
                .count();
        // The remaining time is recomputed for each receive. For example, with 3000 ms and 2200
        // already spent, the next Recibir waits at most 800.
        if (ms <= 0) return EResultadoComando::SinRespuesta;
        entrada.clear();
        switch (transporte_->Recibir(entrada, static_cast<int>(ms))) {
        case ERecepcion::Datos:
            lector_.Agregar(entrada);
            break;
        case ERecepcion::TiempoAgotado:
            // A quiet transport means no answer, not a dropped link, so the session stays usable.
            return EResultadoComando::SinRespuesta;
        case ERecepcion::Cerrado:
            caida_ = true;
            return EResultadoComando::EnlaceCaido;
        }
    }
}

} // namespace vts::anviz
