/*
 * Keeps the limits of each user-given number as constant data, with small helpers that search,
 * print and test them. The table holds pointers to those same objects, so a limit is changed in
 * one place. Nothing here changes after start-up.
 */
#include "host/argument_ranges.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "api/settings_file.h"
#include "ops/row_bands.h"
#include "platform/win32.h"

// The library reads a header's resolution as a signed 16-bit count of dots
// per inch: a larger figure would come back as another one.
const ArgumentRange kDpiRange = {"dpi", "N", 1, std::numeric_limits<SHORT>::max(), false};
const ArgumentRange kQualityRange = {"quality", "N", 1, 100, true};
const ArgumentRange kThreadsRange = {"threads", "N", 1, kMaxRowBandThreads, true};
const ArgumentRange kJobsRange = {"jobs", "N", 1, 256, true};
const ArgumentRange kMarginRange = {"margin", "N", 0, 100000, true};
const ArgumentRange kRotateRange = {"rotate", "DEG", -360, 360, false};
const ArgumentRange kUnsharpRange = {"unsharp", "AMOUNT", -1000, 1000, true};
const ArgumentRange kSelectionRange = {"selection", "OPS", 1, kMaxReadOperations, true};
const ArgumentRange kConfidenceRange = {"min-confidence", "X", 0, 1, false};

const ArgumentRange* const kArgumentRanges[] = {
    &kDpiRange,    &kQualityRange, &kThreadsRange,   &kJobsRange,      &kMarginRange,
    &kRotateRange, &kUnsharpRange, &kSelectionRange, &kConfidenceRange};
const int kArgumentRangeCount =
    static_cast<int>(sizeof kArgumentRanges / sizeof kArgumentRanges[0]);

// The match is exact and case-sensitive. Null means that no range is known for the name, so
// callers must test for it before use.
const ArgumentRange* OperationArgumentRange(const std::string& operation) {
    if (operation == kRotateRange.name)
        return &kRotateRange;
    if (operation == kUnsharpRange.name)
        return &kUnsharpRange;
    return nullptr;
}

std::string RangeText(const ArgumentRange& range) {
    char text[64];
    // %g drops trailing zeros and keeps six significant digits: 100000 prints in full, but a limit
    // of 1000000 would print as 1e+06.
    std::snprintf(text, sizeof text, "%g to %g", range.low, range.high);
    return text;
}

bool InRange(const ArgumentRange& range, double value) {
    // Both ends count as inside; NaN and infinities fail. 2.5 passes for rotate but not for
    // unsharp, as its floor is 2.
    return std::isfinite(value) && value >= range.low && value <= range.high &&
           (!range.whole || value == std::floor(value));
}
