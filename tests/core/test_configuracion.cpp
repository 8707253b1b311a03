#include <gtest/gtest.h>
TEST(Pendiente, Nada) {}
