// The row kernels of the fast descreen and unsharp mask roads. Each works on
// rows whose margins (repeated edge pixels) lie before and after the pointer
// it is given, like the plain kernels, and gives exactly their bytes, in
// blocks that the compiler turns into wide vector code: the table look-ups
// run as loops of their own between vector loops.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// High-pass values h = 4 s - 2 r - l - u lie in -1020 ... 1020.
constexpr int kLargestHighPass = 1020;

// amount x h / 400 (truncated toward zero) for every h, held to -256 ... 256,
// beyond which every sample clamps the same.
struct UnsharpQuotients {
    explicit UnsharpQuotients(int amount);
    const int16_t* At() const { return values + kLargestHighPass; }
    int16_t values[2 * kLargestHighPass + 1];
    // The amount held to +-400 x 256, beyond which every sample clamps the
    // same; amount x h then fits 32 bits, for kernels that divide in vectors.
    int32_t heldAmount;
};

// The row's w bytes at buffer + p x g, with p copies of its first pixel
// before them and p copies of its last pixel after them (g bytes a pixel).
void CopyPaddedRow(const BYTE* row, DWORD w, DWORD g, int p, BYTE* buffer);

// The instruction sets the kernels are compiled for: the SSE2 baseline of
// both builds, AVX2, and AVX-512 with its byte instructions (BW) and byte
// permutes (VBMI), each used only where the processor has it. A kernel
// without code of its own for AVX-512 runs its AVX2 code there. All give the
// same bytes (integer arithmetic only).
enum class RowKernelSet { baseline, avx2, avx512 };
constexpr RowKernelSet kRowKernelSets[] = {RowKernelSet::baseline, RowKernelSet::avx2,
                                           RowKernelSet::avx512};
// The widest set the processor has; asked once.
RowKernelSet ChosenRowKernels();
bool RowKernelsAvailable(RowKernelSet set);
// Whether a set includes AVX2.
inline bool HasAvx2(RowKernelSet set) {
    return set != RowKernelSet::baseline;
}

// One row of the unsharp mask: up is the row above, middle the row itself
// (with a margin of one pixel), g the bytes per pixel, w the row's bytes.
void UnsharpRowFast(const BYTE* up, const BYTE* middle, DWORD w, DWORD g,
                    const UnsharpQuotients& quotients, BYTE* out,
                    RowKernelSet set = ChosenRowKernels());

// One row of the descreen filter from the five window rows (each with a
// margin of two pixels) and the 512-entry weight table, into out, which is
// none of the rows. With AVX-512 the weights are looked up 64 at a time with
// byte permutes of the table.
void DescreenRowFast(const BYTE* const rows[5], const BYTE* table, DWORD w, DWORD g, BYTE* out,
                     RowKernelSet set = ChosenRowKernels());
