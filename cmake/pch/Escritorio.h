// The standard library, Qt Core and Qt Widgets, precompiled once for the desktop program's library
// (cmake/Compilacion.cmake).
#pragma once

#include "Bibliotecas.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QWidget>
