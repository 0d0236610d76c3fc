// Faults that tests inject into GlobalAlloc, so that every allocation a call
// makes can be shown to fail cleanly: counting from the moment a fault is set,
// the n-th call fails, and when it persists every call after it as well. Only
// the test build of the platform layer (LUMIVO_TEST_SEAMS) has them.
#pragma once

// Fails the n-th GlobalAlloc from now (n >= 1), and with persist all after it.
void FailGlobalAllocFrom(unsigned long long n, bool persist);
// Lets every allocation through again.
void ClearGlobalAllocFaults();
// Calls of GlobalAlloc since the fault was last set or cleared, and how many
// of them the fault refused.
unsigned long long GlobalAllocCalls();
unsigned long long GlobalAllocFaultsTaken();
