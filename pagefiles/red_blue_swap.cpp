/*
 * Swaps the outer bytes of three-byte pixels by compiling one inline loop into a separate function
 * per instruction set and choosing between them on each call.
 */
#include "pagefiles/red_blue_swap.h"

namespace {

// The one loop of every set. The pointers do not overlap, so the compiler
// may load and store whole vectors.
inline void SwapLoop(const uint8_t* __restrict from, uint8_t* __restrict to, size_t pixels) {
    for (size_t x = 0; x < pixels; ++x) {
        // Pixel 1 fills bytes 3, 4, 5 from bytes 5, 4, 3; in place, this store would destroy the
        // byte read last.
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
    }
}

void SwapBaseline(const uint8_t* from, uint8_t* to, size_t pixels) {
    SwapLoop(from, to, pixels);
}

#if defined(__x86_64__) || defined(__i386__)
#define LUMIVO_HAVE_SWAP_KERNELS 1

// The loop gains AVX2 only by being inlined here; the rest of the file keeps the build's own
// target.
__attribute__((target("avx2"))) void SwapAvx2(const uint8_t* from, uint8_t* to, size_t pixels) {
    SwapLoop(from, to, pixels);
}

#if defined(__clang__)
#define LUMIVO_SWAP_AVX512_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
#else
// Without the width preference GCC may settle for 256-bit vectors.
#define LUMIVO_SWAP_AVX512_TARGET                                                                  \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi,prefer-vector-width=512")))
#endif

LUMIVO_SWAP_AVX512_TARGET void SwapAvx512(const uint8_t* from, uint8_t* to, size_t pixels) {
    SwapLoop(from, to, pixels);
}
#endif

} // namespace

void SwapRedBlue(const uint8_t* from, uint8_t* to, size_t pixels, RowKernelSet set) {
#if defined(LUMIVO_HAVE_SWAP_KERNELS)
    // Nothing here checks the processor, so set must be one it can run.
    switch (set) {
    case RowKernelSet::avx512:
        SwapAvx512(from, to, pixels);
        return;
    case RowKernelSet::avx2:
        SwapAvx2(from, to, pixels);
        return;
    case RowKernelSet::baseline:
        break;
    }
#else
    (void)set;
#endif
    // Also the only path on other architectures.
    SwapBaseline(from, to, pixels);
}
