// One QApplication for the whole test program, on the offscreen platform unless told otherwise
// (test discovery runs this program without the test environment).
#include "Traducciones.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // As the program does for a Spanish operator, whatever the environment's language.
    vts::ui::InstalarTraducciones(app, QLocale(QLocale::Spanish, QLocale::Spain));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
