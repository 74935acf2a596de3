#pragma once

// What a fuzz target asserts: a broken property stops the run with its
// reason, so that the fuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

#define QUELVARN_FUZZ_CHECK(condition)                                                                                 \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
