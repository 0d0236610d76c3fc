// The failure state of a call: the first storage failure since the state was
// last cleared, kept as a Win32 error code. A failure is recorded where it
// happens: memory that is still refused after its retry, a temporary file that
// cannot be created, sized, written or read, a content that cannot be handed
// back. The state is the call's (framework/call_context.h): a call starts
// without a failure, and the entry points hand back no image once it is set, so a result that
// storage may have damaged never reaches the host. A move between memory and file that fails but
// leaves every content where it was (a balancing pass that cannot move a buffer) loses nothing and
// is not recorded; an operation that declines by its own rules is not a failure either.
#pragma once

#include "platform/win32.h"

// ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL, ERROR_WRITE_FAULT or
// ERROR_READ_FAULT; 0 (ERROR_SUCCESS) while nothing failed.
DWORD StorageFailure();
// Records a failure; the first one recorded stays until the state is cleared.
void RecordStorageFailure(DWORD code);
void ClearStorageFailure();

// The code of a temporary file that could not be created, sized or written,
// from the file class's cause: a full disk, or a write fault.
DWORD WriteFailureCode(int fileCause);
