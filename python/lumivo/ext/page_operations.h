// What the package runs on a page, the way the command line runs it: a
// correction by a list of operations, the sharpening entry point, one
// operation with its argument, and the skew measurement.
#pragma once

#include <string>
#include <vector>

#include "api/run_report.h"
#include "host/page_road.h"
#include "platform/win32.h"

// What a correction or an operation takes beyond the page and its ids, and
// where it says what each operation did.
struct PageSettings {
    DeskewOptions deskew;
    long margin = -1;            // Trim Edges: pixels of paper kept; negative: all of it
    RunReport* report = nullptr; // when given, receives the steps
    // A page made for the call is handed over: worked on in its own block,
    // and freed by the call.
    PageBlock block = PageBlock::Lent;
};

// The ids of the named operations a correction runs (autodensity, crop,
// deskew, descreen, trim). Throws LibraryFailure for any other name.
std::vector<int> CorrectionIds(const std::vector<std::string>& names);

// Each takes the page as a packed DIB (left as it is, unless handed over) and
// returns a new one
// that the caller frees, or throws LibraryFailure with the library's reason.
// The caller holds a LibraryCall.
//
// With no ids, CorrectPage gives the page in the form the library hands
// pages out (its header, its colour table). skew, when given, receives the
// skew angle of the page's borders as the library measured it (by Crop's
// edge tracing or Deskew's measurement, the later of the two; 0 when nothing
// was measured), NaN when the list measures nothing.
HGLOBAL CorrectPage(HGLOBAL page, const std::vector<int>& ids, double* skew = nullptr,
                    const PageSettings& settings = PageSettings());
HGLOBAL SharpenPage(HGLOBAL page, PageBlock block = PageBlock::Lent);
// name: a row of the operation table (autodensity, crop, deskew, descreen,
// rotate with degrees, unsharp with the amount, trim). An operation that
// leaves the page as it was (Deskew without evidence, Crop or Trim with
// nothing to cut) hands the page back unchanged and says why in note.
HGLOBAL ApplyToPage(HGLOBAL page, const std::string& name, double argument,
                    const PageSettings& settings, std::string& note);
// The page's skew by the method named (border, content, auto: what Deskew
// would turn by), as the command line's skew --method measures it.
SkewChoice MeasurePageSkew(HGLOBAL page, const std::string& method, const PageSettings& settings);
// The resolution the library would hand the page out with, in pixels per
// metre, without copying the page.
void ResolutionOfPage(HGLOBAL page, LONG& xppm, LONG& yppm);

// Whether ApplyToPage knows the name, and whether it takes an argument.
bool IsSingleOperation(const std::string& name, bool& takesArgument);
