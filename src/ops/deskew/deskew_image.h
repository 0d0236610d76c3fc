// Deskew: turns a page upright by the angle of its border where the border is
// real evidence, else by the angle of its content where that is measured with
// confidence, and otherwise leaves it as it is.
#pragma once

#include "image/dib_image.h"
#include "ops/deskew/content_skew.h"
#include "ops/progress_function.h"

enum class SkewSource { Border, Content, None };

// Which measurement may turn the page: the border walk alone, the content
// alone, or both, each checking the other (the default).
enum class DeskewMethod { Auto, Border, Content };

// The choices a user who knows the scans can make; the defaults serve the
// rest.
struct DeskewOptions {
    DeskewMethod method = DeskewMethod::Auto;
    // The content confidence from which a content angle turns the page.
    double minConfidence = kTrustedContentConfidence;
};

// The angle Deskew turns by, in degrees, and where it comes from. confidence
// is 1 for a border that is real evidence, the content measurement's own
// figure otherwise (for None, the figure that fell short).
struct SkewChoice {
    SkewSource source;
    double angle;
    double confidence;
};

// Everything Deskew found and decided on one page, for a report.
struct DeskewReport {
    // The border walk: whether it traced a border, its angle, and whether the
    // border is evidence (a darker surround beyond it, another border agreeing).
    bool borderTraced = false;
    double borderAngle = 0.0;
    bool borderTrusted = false;
    // The content measurement, when it ran.
    bool contentMeasured = false;
    ContentSkew content = {};
    // The choice, and the angle the page was turned by (0 when it was left).
    SkewChoice choice = {SkewSource::None, 0.0, 0.0};
    double turned = 0.0;
    // Why the page was left as it is; null when it was turned. A static text.
    const char* decline = nullptr;
};

// useCropAngle takes the angle that the last Crop traced, and its verdict,
// instead of measuring the border again. report, when given, receives what
// was measured and chosen (turned stays 0).
SkewChoice ChooseSkewAngle(DibImage* image, bool useCropAngle);
SkewChoice ChooseSkewAngle(DibImage* image, bool useCropAngle, const DeskewOptions& options,
                           DeskewReport* report);

// 1 when the page was turned, or left alone for an angle below the smallest
// turn of its method; 0 when no angle could be trusted or the turn failed,
// with the image unchanged. report, when given, says what was decided.
int DeskewImage(DibImage*& image, bool useCropAngle, ProgressFunction progress);
int DeskewImage(DibImage*& image, bool useCropAngle, ProgressFunction progress,
                const DeskewOptions& options, DeskewReport* report);
