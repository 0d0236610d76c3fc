// Level histograms and level maps over rows in memory, for auto density's
// fast road: the same counts and bytes as counting and mapping row by row.
#pragma once

#include "image/dib_image.h"
#include "ops/row_kernels.h"

// Adds the levels of rows 0 ... height - 1 to the histograms: for colour the
// three bytes of each pixel to channels[0], [1] and [2], else each byte to
// grey. Counters wrap at 32 bits as single increments would.
void CountLevelsInMemory(const MemoryRows& rows, DWORD pixelsPerRow, LONG height, bool colour,
                         DWORD* const* channels, DWORD* grey);

// Adds the grey levels (GreyLevel) of the pixels of rows 0 ... height - 1 of
// a 24-bit image to grey, as CountLevelsInMemory counts.
void CountGreyLevelsInMemory(const MemoryRows& rows, DWORD pixelsPerRow, LONG height, DWORD* grey);

// Replaces each of the n bytes at row by its entry in map; with AVX-512 64
// bytes at a time by byte permutes of the map.
void MapLevels(BYTE* row, DWORD n, const BYTE* map, RowKernelSet set = ChosenRowKernels());
