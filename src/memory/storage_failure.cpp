/*
 * Keeps one error code shared by all callers, where ERROR_SUCCESS marks the empty slot, so later
 * codes are dropped until it is cleared.
 */
#include "memory/storage_failure.h"

#include "framework/cfile.h"

namespace {
DWORD firstFailure = ERROR_SUCCESS;
}

DWORD StorageFailure() {
    return firstFailure;
}

void RecordStorageFailure(DWORD code) {
    if (firstFailure == ERROR_SUCCESS)
        firstFailure = code;
}

void ClearStorageFailure() {
    firstFailure = ERROR_SUCCESS;
}

DWORD WriteFailureCode(int fileCause) {
    return fileCause == CFileException::diskFull ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}
