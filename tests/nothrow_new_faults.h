// Faults of `new (std::nothrow)`: this test program replaces the nothrow forms
// of operator new (single object and array), so that a test can make the n-th
// of them from now fail, and with persist every later one, and show that the
// code behind each copes with a null. While no fault is set they allocate as
// the standard ones do, uncounted.
#pragma once

// Fails the n-th nothrow allocation from now (n >= 1), and with persist all
// after it; starts the count.
void FailNothrowNewFrom(unsigned long long n, bool persist);
// Counts the nothrow allocations from now on without failing any.
void CountNothrowNew();
// Stops counting and failing.
void ClearNothrowNewFaults();
// Nothrow allocations since the fault was set or the count started, and how
// many of them the fault refused.
unsigned long long NothrowNewCalls();
unsigned long long NothrowNewFaultsTaken();
