// The working copy that the entry points and the hosts correct in place of
// the host's page, made on the page's own block where the host gives it up.
#include "api/working_copy.h"

#include <cstring>
#include <new>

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

DibImage* MakeWorkingCopyInPlace(DibImage* source) {
    if (!source->Storage().IsLent() || source->Header()->biCompression != BI_RGB)
        return MakeWorkingCopy(source);
    const size_t rowsAt = static_cast<size_t>(source->HeaderSize());
    DibImage* copy =
        MakeReplacementImage(source, source->Header()->biWidth, source->Header()->biHeight, source);
    if (copy == nullptr || source->Storage().Size() != 0) {
        // New storage: the rows are copied.
        if (copy != nullptr)
            copy->CopyRowsFrom(source);
        return copy;
    }
    source->Clear();
    // The rows as CopyRowsFrom leaves them in new storage: below the copy's
    // own header region, their padding clear.
    const MemoryRows to = copy->RowsInMemory();
    const size_t stride = static_cast<size_t>(copy->Stride());
    const size_t rowBytes = copy->RowByteCount();
    const LONG height = copy->Height();
    BYTE* bottom = to.Row(height - 1);
    std::memmove(bottom, bottom - (static_cast<size_t>(copy->HeaderSize()) - rowsAt),
                 stride * static_cast<size_t>(height));
    if (stride > rowBytes)
        for (LONG y = 0; y < height; ++y)
            std::memset(to.Row(y) + rowBytes, 0, stride - rowBytes);
    return copy;
}

namespace {

// Whether a resolution passes through whole dots per inch and back unchanged.
bool KeepsItsDpi(LONG pelsPerMeter) {
    const SHORT dpi = DpiOfPelsPerMeter(pelsPerMeter);
    return DpiOfPelsPerMeter(PelsPerMeterOfDpi(dpi)) == dpi;
}

// The working image that reads the source's lent block until it is copied.
DibImage* MakeDeferredCopy(DibImage& source, HGLOBAL dib) {
    if (!KeepsItsDpi(source.Header()->biXPelsPerMeter) ||
        !KeepsItsDpi(source.Header()->biYPelsPerMeter))
        return MakeWorkingCopy(&source);
    DibImage* view = new (std::nothrow) DibImage;
    if (view == nullptr) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!view->LoadDib(dib)) {
        delete view;
        return nullptr;
    }
    return view;
}

} // namespace

bool TakeOwnCopy(DibImage*& image) {
    if (image == nullptr || !image->Storage().IsLent())
        return true;
    DibImage* copy = MakeWorkingCopy(image);
    if (copy != nullptr && StorageFailure() != ERROR_SUCCESS) {
        delete copy;
        copy = nullptr;
    }
    if (copy == nullptr) {
        if (StorageFailure() == ERROR_SUCCESS)
            RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    delete image;
    image = copy;
    return true;
}

PageStatus MakeCheckedCopy(HGLOBAL dib, DibImage& source, DibImage*& copy, CopyPlace place) {
    copy = nullptr;
    if (!source.LoadDib(dib)) {
        // A handle the library cannot size is no block at all (the system
        // does not lock a block of no bytes either).
        return GlobalSize(dib) == 0 ? PageStatus::NoBlock : PageStatus::Unreadable;
    }
    if (!IsCorrectedType(source.Type()))
        return PageStatus::Refused;
    copy = place == CopyPlace::OnTheBlock ? MakeWorkingCopyInPlace(&source)
           : place == CopyPlace::Deferred ? MakeDeferredCopy(source, dib)
                                          : MakeWorkingCopy(&source);
    // A copy whose rows storage failed to take is not worked on.
    if (copy != nullptr && StorageFailure() != ERROR_SUCCESS) {
        delete copy;
        copy = nullptr;
    }
    return copy != nullptr ? PageStatus::Done : PageStatus::StorageFailed;
}
