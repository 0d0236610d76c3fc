/*
 * Settles on one angle before anything is turned, measuring the content only when the border's
 * angle is not trusted.
 */
#include "ops/deskew/deskew_image.h"

#include "ops/deskew/border_evidence.h"
#include "ops/deskew/content_skew.h"
#include "ops/deskew/skew_measure.h"
#include "ops/rotate_image.h"

SkewChoice ChooseSkewAngle(DibImage* image, bool useCropAngle) {
    bool trusted = false;
    double angle = 0.0;
    if (useCropAngle) {
        angle = GetLastSkewAngle();
        // False after a Crop that traced nothing, so the content decides then.
        trusted = bLastSkewTrusted;
    } else {
        angle = MeasureSkew(image, &trusted);
    }
    if (trusted)
        return {SkewSource::Border, angle, 1.0};
    ContentSkew content = MeasureContentSkew(image);
    // Exactly 0.5 still turns the page; 0.49 gives None.
    if (content.confidence >= kTrustedContentConfidence)
        return {SkewSource::Content, content.angle, content.confidence};
    return {SkewSource::None, 0.0, content.confidence};
}

int DeskewImage(DibImage*& image, bool useCropAngle, ProgressFunction progress) {
    SkewChoice choice = ChooseSkewAngle(image, useCropAngle);
    // Tests the source, not the angle: a trusted border at 0 degrees still reaches RotateImage.
    if (choice.source == SkewSource::None)
        return 0;
    return RotateImage(image, choice.angle, progress);
}
