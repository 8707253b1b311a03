// The configuration dialog on a real store: the age of the last good backup, read when it opens.
#include "Configuracion.h"
#include "CopiasSeguridad.h"
#include "PruebaVentana.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <ctime>

using namespace vts;

namespace {

QString EtiquetaAlAbrir(test::TVentanaPrueba& v) {
    QString texto;
    test::AlAbrirse<ui::TfrmConfiguracion>([&](ui::TfrmConfiguracion& d) {
        if (auto* l = d.findChild<QLabel*>(QStringLiteral("lbUltimaCopia"))) texto = l->text();
        d.reject();
    });
    ui::MostrarConfiguracion(*v.entorno, v.frm.get());
    return texto;
}

} // namespace

TEST(DialogoConfiguracion, ShowsTheAgeOfTheLastGoodBackupReadWhenItOpens) {
    test::TVentanaPrueba v;
    v.valores.CompanyId = "EMP1";
    v.Crear();
    EXPECT_EQ(EtiquetaAlAbrir(v).toStdString(), "Última copia de seguridad: ninguna");
    // A backup recorded by another program while the window was open counts at the next opening.
    GuardarFechaUltimaCopia(v.bd.dm(), std::time(nullptr) - 3 * 3600 - 60);
    EXPECT_EQ(EtiquetaAlAbrir(v).toStdString(), "Última copia de seguridad: hace 3 h");
}

TEST(DialogoConfiguracion, TheBackupsAgeInMinutesHoursAndDays) {
    const std::time_t ahora = 2000000000;
    const struct {
        std::optional<std::time_t> ultima;
        const char* texto;
    } casos[] = {
        {std::nullopt, "Última copia de seguridad: ninguna"},
        {ahora, "Última copia de seguridad: hace 0 min"},
        {ahora + 120, "Última copia de seguridad: hace 0 min"}, // a clock set back
        {ahora - 59 * 60, "Última copia de seguridad: hace 59 min"},
        {ahora - 3600, "Última copia de seguridad: hace 1 h"},
        {ahora - 47 * 3600 - 3599, "Última copia de seguridad: hace 47 h"},
        {ahora - 48 * 3600, "Última copia de seguridad: hace 2 días"},
        {ahora - 400 * 24 * 3600, "Última copia de seguridad: hace 400 días"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ui::TextoUltimaCopia(c.ultima, ahora).toStdString(), c.texto);
}
