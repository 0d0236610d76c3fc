/*
 * Measures a page's skew by the named method, bringing three different measurements to one form:
 * source, angle and confidence.
 */
#include "host/skew_by_method.h"

#include "ops/deskew/content_skew.h"
#include "ops/deskew/skew_measure.h"

bool IsSkewMethod(const std::string& name) {
    return name == "border" || name == "content" || name == "auto";
}

SkewChoice MeasureSkewByMethod(DibImage* image, const std::string& method,
                               const DeskewOptions& options) {
    if (method == "border") {
        bool trusted = false;
        const double angle = MeasureSkew(image, &trusted);
        // An untrusted border still hands out its angle; only the confidence of 0 marks it.
        return {SkewSource::Border, angle, trusted ? 1.0 : 0.0};
    }
    if (method == "content") {
        ContentSkew content = MeasureContentSkew(image);
        return {SkewSource::Content, content.angle, content.confidence};
    }
    // Every other name ends here, so callers check it with IsSkewMethod first.
    return ChooseSkewAngle(image, false, options, nullptr);
}
