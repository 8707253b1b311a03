#pragma once
// A property every fuzz target checks: a broken one aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

inline void Exigir(bool condicion, const char* que) {
    if (condicion) return;
    std::fprintf(stderr, "broken: %s\n", que);
    std::abort();
}
