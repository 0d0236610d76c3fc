// Test and host hooks of the global memory of a system without Win32: a budget
// that makes GlobalAlloc fail as a full machine would.
#pragma once

#include <cstddef>

// Sets the bytes that all live global blocks together may hold; 0 means no
// budget (only the machine's own limits).
void SetGlobalMemoryBudget(unsigned long long bytes);
unsigned long long GlobalMemoryBudget();
// Bytes held by all live global blocks.
unsigned long long GlobalMemoryInUse();
// The most bytes held at once since the last reset; a reset starts the count
// again from what is held now.
unsigned long long GlobalMemoryPeak();
void ResetGlobalMemoryPeak();
// Blocks allocated and not yet freed, whatever their size.
size_t GlobalBlocksLive();
