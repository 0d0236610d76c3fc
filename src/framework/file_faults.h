// Faults that tests inject into the file class, so that a temporary file which
// cannot be created, sized, written, read, positioned, closed or deleted, or
// whose system calls move fewer bytes than asked, can be shown to lose no
// data. Each count is how many of the next calls of its kind fail; 0 lets
// calls through.
// Only the test build of the library (LUMIVO_TEST_SEAMS) defines and consults
// them; the shipped library's file calls go straight through.
#pragma once

struct FileFaults {
    // Open fails as for a denied access and creates nothing.
    int failOpen = 0;
    // SetLength raises a full disk and leaves the length as it was.
    int failSetLength = 0;
    // Write raises a full disk and writes nothing.
    int failWrite = 0;
    // Read raises a read error and reads nothing.
    int failRead = 0;
    // The system's first read of a Read (of more than one byte) gives half
    // the bytes asked for, as one interrupted by a signal would.
    int shortRead = 0;
    // The system's first write of a Write (of more than one byte) takes half
    // the bytes.
    int shortWrite = 0;
    // Seek raises a bad seek.
    int failSeek = 0;
    // Close closes the file, then raises an error, as a failed flush would.
    int failClose = 0;
    // Remove raises an error and leaves the file where it is.
    int failRemove = 0;
    // Called with the name just before an exclusive creation, as another
    // process taking the same name at that moment would.
    void (*beforeCreateNew)(const char* name) = nullptr;
    // Called before every call that may fail, with that kind's count (one of
    // the counts above), so that a test can count the calls of each kind and
    // fail the N-th one, or all from the N-th on, by setting the count there.
    void (*beforeEachCall)(int& count) = nullptr;
};

// The process's one set of injected faults; all clear at start.
FileFaults& InjectedFileFaults();

// True, counting the fault off, when the next call of a kind is to fail.
bool TakeFileFault(int& count);
