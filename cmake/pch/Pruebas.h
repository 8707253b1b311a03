// What most test units include, precompiled once (cmake/VtsTesting.cmake). Kept small: a unit
// pays for loading the whole header, used or not, so Qt and GoogleMock (which no test uses) stay out.
#pragma once

#include "Estandar.h"

#include <gtest/gtest.h>
