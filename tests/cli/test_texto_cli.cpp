// The operator's texts: arguments are put in place in one pass, whatever they hold.
#include "TextoCli.h"

#include <gtest/gtest.h>

using vts::cli::TCli;

// Arguments are placed after the markers are found, so an argument's own text is never searched
// again: "T%2" fills %2 and "error %1 al 100%" fills %3, and both appear literally in the result.
TEST(TextoCli, ArgumentsGoInOnePassAndKeepTheirOwnMarkers) {
    const struct {
        std::string obtenido, esperado;
    } casos[] = {
        {TCli::Tr("Terminal %1 (%2): %3", 7, std::string("T%2"), std::string("error %1 al 100%")),
         "Terminal 7 (T%2): error %1 al 100%"},
        {TCli::Tr("Base de datos creada: %1", std::string("/srv/año %1/x.gdb")),
         "Base de datos creada: /srv/año %1/x.gdb"},
        {TCli::Tr("Siguen rechazados tras el reenvío: %1", int64_t{-1}),
         "Siguen rechazados tras el reenvío: -1"},
        {TCli::Tr("guardada"), "guardada"},
    };
    // The last case shows that a text with no markers and no arguments comes back as it was.
    for (const auto& c : casos)
        EXPECT_EQ(c.obtenido, c.esperado);
}
