// Deskew: turns a page upright by the angle of its border where the border is
// real evidence, else by the angle of its content where that is measured with
// confidence, and otherwise leaves it as it is.
#pragma once

#include "image/dib_image.h"
#include "ops/progress_function.h"

enum class SkewSource { Border, Content, None };

// The angle Deskew turns by, in degrees, and where it comes from. confidence
// is 1 for a border that is real evidence, the content measurement's own
// figure otherwise (for None, the figure that fell short).
struct SkewChoice {
    SkewSource source;
    double angle;
    double confidence;
};

// useCropAngle takes the angle that the last Crop traced, and its verdict,
// instead of measuring the border again.
SkewChoice ChooseSkewAngle(DibImage* image, bool useCropAngle);

// 1 when the page was turned, or left alone for an angle below one degree; 0
// when no angle could be trusted or the turn failed, with the image unchanged.
int DeskewImage(DibImage*& image, bool useCropAngle, ProgressFunction progress);
