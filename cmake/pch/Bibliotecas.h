// The standard library and Qt Core: part of the precompiled headers (cmake/Compilacion.cmake).
#pragma once

#include "Estandar.h"

#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
