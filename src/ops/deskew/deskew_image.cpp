#include "ops/deskew/deskew_image.h"

#include "ops/deskew/border_evidence.h"
#include "ops/deskew/content_skew.h"
#include "ops/deskew/skew_measure.h"
#include "ops/rotate_image.h"

int DeskewImage(DibImage*& image, bool useCropAngle, ProgressFunction progress) {
    bool trusted = false;
    double angle = 0.0;
    if (useCropAngle) {
        angle = GetLastSkewAngle();
        trusted = bLastSkewTrusted;
    } else {
        angle = MeasureSkew(image, &trusted);
    }
    if (trusted)
        return RotateImage(image, angle, progress);
    ContentSkew content = MeasureContentSkew(image);
    if (content.confidence >= kTrustedContentConfidence)
        return RotateImage(image, content.angle, progress);
    return 0;
}
