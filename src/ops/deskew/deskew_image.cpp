/*
 * Turns a page by one of two measured angles, that of its border or that of its content.
 * ChooseSkewAngle gathers the measurements the method asks for into a DeskewReport, and Decide
 * picks from that report without touching the image. DeskewImage then compares the choice with the
 * smallest turn of its source and hands it to RotateImage. With useCropAngle the border's angle
 * and verdict are read from the call context, so a Crop must have left them there first.
 */
#include "ops/deskew/deskew_image.h"

#include <cmath>

#include "framework/call_context.h"
#include "ops/deskew/border_evidence.h"
#include "ops/deskew/skew_measure.h"
#include "ops/rotate_image.h"

namespace {

// A trusted border and a confident content angle further apart than this
// (degrees) contradict each other: the border followed something else than the
// page's text (a sheet below, a sheet printed crooked), and the content wins.
constexpr double kBorderContentAgreement = 0.5;

// The smallest turn of an angle the content measured, in degrees; the border's
// own angle keeps RotateImage's smallest turn.
constexpr double kSmallestContentTurn = 0.1;

const char kNoEvidence[] = "the border is no evidence and the content is not confident";
const char kBorderNoEvidence[] = "the border is no evidence";
const char kContentNotConfident[] = "the content is not confident";
const char kBelowSmallestTurn[] = "the angle is below the smallest turn";
const char kTurnFailed[] = "the turn failed";

// Writes decline only on the paths that return None, so a caller has to preset it to null and pass
// a valid pointer.
SkewChoice Decide(DeskewMethod method, const DeskewReport& found, double minConfidence,
                  const char** decline) {
    const ContentSkew& content = found.content;
    // The second test on confidence matters when minConfidence is 0 or less: a content confidence
    // of 0 would pass the first test, yet must not turn the page.
    const bool confident =
        found.contentMeasured && content.confidence >= minConfidence && content.confidence > 0.0;
    const SkewChoice byBorder = {SkewSource::Border, found.borderAngle, 1.0};
    const SkewChoice byContent = {SkewSource::Content, content.angle, content.confidence};
    const SkewChoice none = {SkewSource::None, 0.0, content.confidence};
    switch (method) {
    case DeskewMethod::Border:
        if (found.borderTrusted)
            return byBorder;
        *decline = kBorderNoEvidence;
        return {SkewSource::None, 0.0, 0.0};
    case DeskewMethod::Content:
        if (confident)
            return byContent;
        *decline = kContentNotConfident;
        return none;
    case DeskewMethod::Auto:
        break;
    }
    if (found.borderTrusted) {
        // With a trusted border at 0.2 degrees, a confident content angle of 0.9 differs by 0.7
        // and wins; one of 0.6 differs by 0.4, so the border's 0.2 stands.
        if (confident && std::fabs(content.angle - found.borderAngle) > kBorderContentAgreement)
            return byContent;
        return byBorder;
    }
    if (confident)
        return byContent;
    *decline = kNoEvidence;
    return none;
}

} // namespace

SkewChoice ChooseSkewAngle(DibImage* image, bool useCropAngle, const DeskewOptions& options,
                           DeskewReport* report) {
    DeskewReport found;
    if (options.method != DeskewMethod::Content) {
        if (useCropAngle) {
            found.borderAngle = GetLastSkewAngle();
            found.borderTrusted = CurrentCall().bLastSkewTrusted;
        } else {
            found.borderAngle = MeasureSkew(image, &found.borderTrusted);
        }
        // An angle other than 0 counts as traced even when untrusted; an angle of 0 counts only
        // when the border is trusted, since an untrusted 0 can also mean that nothing was found.
        found.borderTraced = found.borderAngle != 0.0 || found.borderTrusted;
    }
    // The content is measured whenever it can decide or contradict.
    if (options.method != DeskewMethod::Border) {
        found.content = MeasureContentSkew(image);
        found.contentMeasured = true;
    }
    const char* decline = nullptr;
    found.choice = Decide(options.method, found, options.minConfidence, &decline);
    found.decline = decline;
    // The whole report is overwritten, so nothing from an earlier page survives in a reused one.
    if (report != nullptr)
        *report = found;
    return found.choice;
}

SkewChoice ChooseSkewAngle(DibImage* image, bool useCropAngle) {
    return ChooseSkewAngle(image, useCropAngle, DeskewOptions(), nullptr);
}

int DeskewImage(DibImage*& image, bool useCropAngle, ProgressFunction progress,
                const DeskewOptions& options, DeskewReport* report) {
    DeskewReport local;
    DeskewReport& found = report != nullptr ? *report : local;
    SkewChoice choice = ChooseSkewAngle(image, useCropAngle, options, &found);
    if (choice.source == SkewSource::None)
        return 0;
    const double smallest =
        choice.source == SkewSource::Content ? kSmallestContentTurn : kSmallestRotation;
    // Negating >= instead of writing < also sends an angle that is not a number down this path,
    // not into a turn.
    if (!(std::fabs(choice.angle) >= smallest)) {
        found.decline = kBelowSmallestTurn;
        return RotateImage(image, 0.0, progress);
    }
    if (!RotateImage(image, choice.angle, progress, smallest)) {
        found.decline = kTurnFailed;
        return 0;
    }
    found.turned = choice.angle;
    return 1;
}

int DeskewImage(DibImage*& image, bool useCropAngle, ProgressFunction progress) {
    return DeskewImage(image, useCropAngle, progress, DeskewOptions(), nullptr);
}
