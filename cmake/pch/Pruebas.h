// What every test unit includes, precompiled once (cmake/VtsTesting.cmake).
#pragma once

#include "Bibliotecas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
