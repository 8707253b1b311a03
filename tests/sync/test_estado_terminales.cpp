// The state a monitor reads: which active terminal is healthy, since when one has been unreachable.
#include "EstadoTerminales.h"
#include "General.h"
#include "SincronizacionPrueba.h"

#include <gtest/gtest.h>

using namespace vts;

TEST(EstadoTerminales, AnActiveTerminalIsHealthyOnlyWhenReachedRecentlyWithoutErrors) {
    const TFechaHora ahora = TFechaHora::De(2024, 5, 6, 12, 0, 0, 0);
    auto hace = [&](int minutos) { return TFechaHora(ahora.Dias() - minutos / 1440.0); };
    struct TCaso {
        const char* nombre;
        bool activo;
        int contactoHaceMin; // -1: never reached
        int numDescarga;
        const char* errorEnvio;
        int periodo;
        bool correcto;
    };
    // Each row changes one input from the first, healthy row. The inactive row expects correcto
    // true even with a failed download and an upload message, and the period-0 row stays healthy
    // after 100000 minutes without contact.
    const TCaso casos[] = {
        {"reached 10 min ago", true, 10, 5, "", 5, true},
        {"reached 16 min ago, period 5", true, 16, 5, "", 5, false},
        {"never reached", true, -1, 0, "", 5, false},
        {"last download failed", true, 10, -1, "", 5, false},
        {"last upload refused", true, 10, 5, "Error connecting VelTiempo", 5, false},
        {"period 0: only errors count", true, 100000, 5, "", 0, true},
        {"inactive", false, -1, -1, "x", 5, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        test::TEntornoSincronizacion e;
        const int32_t t = e.bd.CrearTerminal("T1", c.activo ? "S" : "N");
        e.Marcajes(t, 3);
        // The update has no where clause and so touches every row. The fresh environment holds
        // only the one terminal created above.
        EjecutarSQL(e.dm(), "update TERMINALES set FECHA_HORA_ULTIMA_DESCARGA = '05/06/2024 11:50:00', "
                            "NUM_MARCAJES_ULTIMA_DESCARGA = " +
                                std::to_string(c.numDescarga) +
                                ", MENSAJE_ERROR_ULTIMO_ENVIO = " + Entrecomillar(c.errorEnvio));
        if (c.contactoHaceMin >= 0) RegistrarContactoCorrecto(e.dm(), t, hace(c.contactoHaceMin));
        const auto estados = EstadoTerminales(e.dm(), ahora, c.periodo);
        ASSERT_EQ(estados.size(), 1u);
        EXPECT_EQ(estados[0].correcto, c.correcto);
        // Three punches were created for every case, and pendientes is 3 whether or not the
        // terminal is healthy.
        EXPECT_EQ(estados[0].pendientes, 3);
        if (c.contactoHaceMin >= 0) {
            ASSERT_TRUE(estados[0].segundosDesdeContacto);
            EXPECT_EQ(*estados[0].segundosDesdeContacto, int64_t{c.contactoHaceMin} * 60);
        } else {
            EXPECT_FALSE(estados[0].segundosDesdeContacto);
        }
    }
}
