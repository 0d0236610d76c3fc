// Crop: the bounding box of the qualifying pixels of the page mask, without a
// margin, becomes the new image, widened where strokes of ink lie across or
// beyond it (ink_beyond_rect.h); a page whose ink reaches every border is left
// as it was. While the mask is at hand the page's skew is
// traced on it too, so that a Deskew later in the same run needs no second
// mask; every run leaves an angle of its own (0 when it traced nothing) and
// whether the border it traced is evidence to turn the page by.
#include "ops/deskew/crop_image.h"

#include "framework/call_context.h"
#include "framework/message_box.h"
#include "ops/deskew/border_evidence.h"
#include "ops/ink_beyond_rect.h"
#include "ops/deskew/page_extremes.h"
#include "ops/deskew/page_mask.h"
#include "ops/deskew/skew_measure.h"
#include "ops/replacement_image.h"

namespace {

const char kCreateErrorText[] = "Create poDstImg error";
const char kCreateErrorCaption[] = "DESKEW";

// Nothing was traced: a following Deskew must not turn by an older angle.
int FailUntraced() {
    CurrentCall().LastSkewAngle = 0.0f;
    CurrentCall().bLastSkewTrusted = false;
    return 0;
}

} // namespace

int CropImage(DibImage*& image, ProgressFunction progress) {
    RECT kept;
    return CropImage(image, progress, kept);
}

const char* const kCropNoImage = "no image";
const char* const kCropNoContent = "no content found: a blank page, or a picture without edges";
const char* const kCropInkEverywhere = "the ink, or a photograph, reaches every border";
const char* const kCropNoMemory = "work memory could not be had";
const char* const kCropNoNewImage = "the cropped image could not be made";

int CropImage(DibImage*& image, ProgressFunction progress, RECT& kept, const char** decline) {
    auto leave = [decline](const char* why) {
        if (decline != nullptr)
            *decline = why;
        return 0;
    };
    kept = {0, 0, -1, -1};
    if (image == nullptr || image->Header() == nullptr)
        return leave(kCropNoImage) + FailUntraced();
    kept = {0, 0, image->Width() - 1, image->Height() - 1};
    LONG width = image->Width();
    LONG height = image->Height();
    RECT crop;
    {
        // The mask is freed before the new image is made, so that the two are
        // never held together.
        GlobalBlock maskBlock;
        BYTE* mask = AllocPageMask(maskBlock, image);
        if (mask == nullptr || !BuildPageMask(image, mask, progress))
            return leave(kCropNoMemory) + FailUntraced();
        PageExtremes extremes = FindPageExtremes(mask, width, height);
        progress(70);
        if (!HasPageContent(extremes))
            return leave(kCropNoContent) + FailUntraced();
        crop = extremes.bounds;
        BorderWalk walk;
        CurrentCall().bLastSkewTrusted =
            TraceSkewAngle(mask, width, height, extremes, &walk) &&
            BorderEvidenceHolds(image, mask, width, height, extremes, walk);
        progress(100);
    }
    // From here on the traced angle stays when the page is left as it was.
    // The ink's work memory is no more than the mask's, freed before it.
    if (!WidenToInk(image, crop))
        return leave(kCropNoMemory);
    // Ink reaching every border leaves nothing to cut.
    if (crop.left == 0 && crop.top == 0 && crop.right == width - 1 && crop.bottom == height - 1)
        return leave(kCropInkEverywhere);

    const LONG croppedWidth = crop.right - crop.left + 1;
    const LONG croppedHeight = crop.bottom - crop.top + 1;
    // An image whose own block can hold the cropped one is cut in place: the
    // rows move up within it, with no second page beside them.
    const bool inPlace = image->CanMoveRectInPlace(crop, ReplacementHeaderBytes(image));
    DibImage* cropped =
        MakeReplacementImage(image, croppedWidth, croppedHeight, inPlace ? image : nullptr);
    if (cropped == nullptr) {
        // The traced angle stays: a following Deskew turns the uncropped page.
        LeaveMessageBox(kCreateErrorText, kCreateErrorCaption);
        return leave(kCropNoNewImage);
    }
    if (inPlace && image->Storage().Size() == 0) {
        image->MoveRectInto(cropped, crop);
    } else if (!image->CopyRectTo(cropped, 0, 0, &crop)) {
        // Without its span buffer the copy would leave the new image
        // unwritten; the page is then left uncropped instead.
        delete cropped;
        return leave(kCropNoMemory);
    }
    ReplaceImage(image, cropped);
    kept = crop;
    return 1;
}
