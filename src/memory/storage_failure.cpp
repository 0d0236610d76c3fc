/*
 * Reads, sets and resets one error code in the current call's context, and maps file causes to
 * such codes.
 */
#include "memory/storage_failure.h"

#include "framework/call_context.h"
#include "framework/cfile.h"

// The failure is the call's: a call starts without one.
DWORD StorageFailure() {
    return CurrentCall().storageFailure;
}

// With ERROR_DISK_FULL already held, a later ERROR_READ_FAULT is dropped.
void RecordStorageFailure(DWORD code) {
    DWORD& first = CurrentCall().storageFailure;
    if (first == ERROR_SUCCESS)
        first = code;
}

void ClearStorageFailure() {
    CurrentCall().storageFailure = ERROR_SUCCESS;
}

// Any cause other than diskFull, even a failed open, becomes ERROR_WRITE_FAULT.
DWORD WriteFailureCode(int fileCause) {
    return fileCause == CFileException::diskFull ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}
