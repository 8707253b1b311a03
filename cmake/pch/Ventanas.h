// What every test unit includes, Qt Widgets and Qt Test, precompiled once for the desktop
// program's tests (tests/ui).
#pragma once

#include "Escritorio.h"
#include "Pruebas.h"

#include <QSignalSpy>
#include <QTest>
