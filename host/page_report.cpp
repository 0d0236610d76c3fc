/*
 * Builds the wording for finished steps from the figures recorded in their reports. DescribeSteps
 * joins the text of DescribeStep, which hands deskew steps to DescribeDeskew and words the others
 * itself. DeclineNotes goes through the same steps but keeps those that applied nothing. Both draw
 * on DeclineReason, so a new reason belongs there. The code only reads the reports and keeps no
 * state.
 */
#include "host/page_report.h"

#include <cstdio>

#include "api/operation_id.h"

namespace {

std::string Degrees(double angle) {
    char text[32];
    // The plus flag shows the direction even for positive angles: 1.5 becomes "+1.50".
    std::snprintf(text, sizeof text, "%+.2f", angle);
    return text;
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Size(LONG width, LONG height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// What Deskew measured: "border -2.30, evidence; content -2.41, confidence 0.91".
std::string Measured(const DeskewReport& deskew) {
    std::string text;
    // A border that was traced but not trusted is still reported, marked as no evidence.
    if (deskew.borderTraced)
        text = "border " + Degrees(deskew.borderAngle) +
               (deskew.borderTrusted ? ", evidence" : ", no evidence");
    if (deskew.contentMeasured)
        text += (text.empty() ? "" : "; ") + std::string("content ") +
                Degrees(deskew.content.angle) + ", confidence " + Fixed(deskew.content.confidence);
    return text.empty() ? "nothing measured" : text;
}

std::string DescribeDeskew(const StepReport& step) {
    const DeskewReport& deskew = step.deskew;
    std::string text = "deskew: ";
    // Compares the exact value, not the printed one: a turn of 0.004 still counts as turned,
    // though it prints as "+0.00".
    if (deskew.turned != 0.0)
        text += "turned " + Degrees(deskew.turned) + " by " + SkewSourceName(deskew.choice.source);
    else if (deskew.decline != nullptr)
        text += std::string("left the page: ") + deskew.decline;
    else
        text += "left the page";
    return text + " (" + Measured(deskew) + ")";
}

} // namespace

// Names must match exactly, in lower case. For an unknown name method keeps its old value, so the
// caller must check the return value.
bool DeskewMethodNamed(const std::string& name, DeskewMethod& method) {
    if (name == "auto")
        method = DeskewMethod::Auto;
    else if (name == "border")
        method = DeskewMethod::Border;
    else if (name == "content")
        method = DeskewMethod::Content;
    else
        return false;
    return true;
}

const char* SkewSourceName(SkewSource source) {
    switch (source) {
    case SkewSource::Border:
        return "border";
    case SkewSource::Content:
        return "content";
    case SkewSource::None:
        break;
    }
    return "none";
}

const char* StepName(const StepReport& step) {
    // The callers build a std::string from this, which must not be given a null pointer.
    return step.name != nullptr ? step.name : "none";
}

std::string DeclineReason(const StepReport& step) {
    // Deskew's own reason comes first; a deskew step without one falls through to the last line.
    if (step.deskewed && step.deskew.decline != nullptr)
        return step.deskew.decline;
    if (step.operationId == OP_CROP)
        return step.cutDecline != nullptr
                   ? std::string("nothing to crop (") + step.cutDecline + ")"
                   : "nothing to crop (a blank page, or ink reaching every border)";
    if (step.operationId == OP_TRIM_EDGES)
        return step.cutDecline != nullptr ? std::string("nothing to cut (") + step.cutDecline + ")"
                                          : "nothing to cut";
    return "it did not apply";
}

std::string DescribeStep(const StepReport& step) {
    // Must come before the test of applied, so that a deskew that left the page still shows its
    // measurements.
    if (step.deskewed)
        return DescribeDeskew(step);
    std::string text = std::string(StepName(step)) + ": ";
    if (step.applied == 0)
        return text + "left the page: " + DeclineReason(step);
    // Only Crop and Trim Edges have sizes worth telling.
    if (step.operationId != OP_CROP && step.operationId != OP_TRIM_EDGES)
        return text + "applied";
    text +=
        "kept " + Size(step.width, step.height) + " of " + Size(step.givenWidth, step.givenHeight);
    // The corner is added only when something was cut; otherwise the sizes stand alone.
    if (step.cut)
        text +=
            " at (" + std::to_string(step.kept.left) + ", " + std::to_string(step.kept.top) + ")";
    return text;
}

std::string DescribeSteps(const RunReport& report) {
    std::string text;
    // The separator goes in only once there is text, so a report without steps gives an empty
    // string.
    for (const StepReport& step : report.steps)
        text += (text.empty() ? "" : "; ") + DescribeStep(step);
    return text;
}

std::vector<std::string> DeclineNotes(const RunReport& report) {
    std::vector<std::string> notes;
    for (const StepReport& step : report.steps)
        if (step.applied == 0)
            notes.push_back(std::string(StepName(step)) +
                            " left the page as it was: " + DeclineReason(step));
    return notes;
}
