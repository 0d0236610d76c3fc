// Colour pixels of three bytes with their first and third bytes swapped: a
// host's R, G, B rows become a DIB's B, G, R rows and back. The kernels are
// the plain byte loop compiled for each instruction set of the row kernels
// (ops/row_kernels.h); with AVX2 and AVX-512 the compiler turns it into byte
// shuffles of whole vectors. Every set gives the plain loop's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ops/row_kernels.h"

// Writes pixels pixels of from, swapped, to to. The two must not overlap.
void SwapRedBlue(const uint8_t* from, uint8_t* to, size_t pixels,
                 RowKernelSet set = ChosenRowKernels());
