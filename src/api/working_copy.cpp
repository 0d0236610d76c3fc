// The working copy that the entry points and the hosts correct in place of
// the host's page.
#include "api/working_copy.h"

#include "image/image_type.h"
#include "memory/storage_failure.h"
#include "ops/replacement_image.h"

DibImage* MakeWorkingCopy(DibImage* source) {
    DibImage* copy =
        MakeReplacementImage(source, source->Header()->biWidth, source->Header()->biHeight);
    if (copy != nullptr)
        copy->CopyRowsFrom(source);
    return copy;
}

CopyResult MakeCheckedCopy(HGLOBAL dib, DibImage& source, DibImage*& copy) {
    copy = nullptr;
    if (!source.LoadDib(dib)) {
        // A handle the library cannot size is no block at all (the system
        // does not lock a block of no bytes either).
        return GlobalSize(dib) == 0 ? CopyResult::NoBlock : CopyResult::Unreadable;
    }
    if (!IsCorrectedType(source.Type()))
        return CopyResult::Refused;
    copy = MakeWorkingCopy(&source);
    // A copy whose rows storage failed to take is not worked on.
    if (copy != nullptr && StorageFailure() != ERROR_SUCCESS) {
        delete copy;
        copy = nullptr;
    }
    return copy != nullptr ? CopyResult::Made : CopyResult::Failed;
}
