// The working copy that the entry points correct in place of the host's page.
#include "api/working_copy.h"

#include "ops/replacement_image.h"

DibImage* MakeWorkingCopy(DibImage* source) {
    DibImage* copy =
        MakeReplacementImage(source, source->Header()->biWidth, source->Header()->biHeight);
    if (copy != nullptr)
        copy->CopyRowsFrom(source);
    return copy;
}
