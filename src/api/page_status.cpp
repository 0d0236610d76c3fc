/*
 * Translates a page's outcome into the error code handed to a host and back; the round trip is not
 * exact, since Declined shares ERROR_SUCCESS with Done and returns as Done.
 */
#include "api/page_status.h"

#include "memory/storage_failure.h"

DWORD Win32CodeOf(PageStatus status) {
    switch (status) {
    case PageStatus::Done:
    case PageStatus::Declined:
        return ERROR_SUCCESS;
    case PageStatus::Refused:
        return ERROR_NOT_SUPPORTED;
    case PageStatus::Unreadable:
        return ERROR_INVALID_DATA;
    case PageStatus::NoBlock:
        return ERROR_INVALID_HANDLE;
    case PageStatus::StorageFailed: {
        // A recorded code goes out unchanged, so ERROR_DISK_FULL stays itself; StatusOfWin32Code
        // maps back to StorageFailed only the codes it lists.
        DWORD failure = StorageFailure();
        return failure != ERROR_SUCCESS ? failure : static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
    }
    case PageStatus::NoResult:
        break;
    }
    return ERROR_INTERNAL_ERROR;
}

PageStatus StatusOfWin32Code(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return PageStatus::Done;
    case ERROR_NOT_SUPPORTED:
        return PageStatus::Refused;
    case ERROR_INVALID_DATA:
        return PageStatus::Unreadable;
    case ERROR_INVALID_HANDLE:
        return PageStatus::NoBlock;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_DISK_FULL:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
        return PageStatus::StorageFailed;
    default:
        return PageStatus::NoResult;
    }
}
