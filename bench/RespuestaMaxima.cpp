// vts-bench-respuesta: the memory that reading the largest accepted answer costs. A simulator in this
// process serves a savePunches answer just under the answer limit; the transport receives it, the
// reader parses it and every punch's id and verdict are read. Prints the peak resident memory before
// and after, and the difference (the simulator's own copy of the answer included).
#include "Simulador.h"
#include "Transporte.h"
#include "XML.h"

#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

long PicoKB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

// A savePunches answer of the service's own shape, or one of empty elements (the most nodes per
// byte an answer can have), grown to just under `bytes`.
std::string Respuesta(std::size_t bytes, bool vacios) {
    const std::string cabeza =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><savePunchesResult><error>false</error>"
        "<errorMessage></errorMessage><result>";
    const std::string cola = "</result></savePunchesResult>";
    std::string r = cabeza;
    // Within the reader's element limit too: 7 elements per punch, 1 per empty element, 4 around.
    const std::size_t maximo = vts::ws::kElementosMaximosXML - 4;
    for (long id = 1; static_cast<std::size_t>(id) * (vacios ? 1 : 7) <= maximo; ++id) {
        const std::string p =
            vacios ? std::string("<p/>")
                   : "<punch><id>" + std::to_string(id) +
                         "</id><personId>123456</personId><punchType>0</punchType><date>2021-03-05</date>"
                         "<time>07:04:09</time><errorMessage>OK</errorMessage></punch>";
        if (r.size() + p.size() + cola.size() > bytes) break;
        r += p;
    }
    return r + cola;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t limite = vts::ws::TOpcionesTransporte{}.bytesMaximosRespuesta;
    const bool vacios = argc > 1 && std::string(argv[1]) == "--empty-elements";
    vts::sim::TConfigSimulador config;
    config.fallo = vts::sim::EFallo::CuerpoFijo;
    config.cuerpoFijo = Respuesta(limite, vacios);
    const std::size_t tam = config.cuerpoFijo.size();
    config.salidaCertificado = "/tmp/vts-bench-respuesta.pem";
    vts::sim::TSimuladorVelTiempo simulador(std::move(config));
    const int puerto = simulador.Iniciar();
    vts::ws::TOpcionesTransporte op;
    op.ficheroCAExtra = "/tmp/vts-bench-respuesta.pem";
    op.conectarA = "localhost:443:127.0.0.1:" + std::to_string(puerto);

    const long antes = PicoKB();
    std::size_t leidos = 0;
    {
        const vts::ws::TRespuestaHTTP r =
            vts::ws::EnviarPeticionHTTP("https://localhost/veltiempo/ws/savePunches.php", "", op);
        if (!r.Correcta()) {
            std::fprintf(stderr, "exchange failed: %s\n", r.TextoFallo().c_str());
            return 1;
        }
        const vts::ws::TDocumentoXML doc = vts::ws::CargarDocumentoXML(r.Cuerpo());
        for (vts::ws::TNodoXML p :
             vts::ws::ListaNodosXML(doc, "/savePunchesResult/result/@punch").value_or(vts::ws::TListaNodos{}))
            leidos += vts::ws::ValorNodoXML(p, "id").size() + vts::ws::ValorNodoXML(p, "errorMessage").size();
    }
    const long despues = PicoKB();
    std::printf("answer %zu bytes (limit %zu)%s: peak RSS %ld KiB before, %ld KiB after, +%ld KiB (%.1f x "
                "the answer); %zu bytes read\n",
                tam, limite, vacios ? ", empty elements" : "", antes, despues, despues - antes,
                (despues - antes) * 1024.0 / static_cast<double>(tam), leidos);
    return 0;
}
