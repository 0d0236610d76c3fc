// What the package runs on a page, the same way the command line runs it:
// a whole correction (a list of stock operations, as the pipeline replays a
// saved selection), the sharpening entry point, one operation with its
// argument, and the skew measurement.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// The ids of the named stock operations (autodensity, crop, deskew,
// descreen), in order. Throws LibraryFailure for an unknown name.
std::vector<int> CorrectionIds(const std::vector<std::string>& names);

// Each takes the page as a packed DIB (left as it is) and returns a new one
// that the caller frees, or throws LibraryFailure with the library's reason.
// The caller holds a LibraryCall.
// With no ids, CorrectPage gives the page in the form the library hands pages
// out (its header, its colour table). angle, when given, receives the angle
// Deskew turned by, NaN when no Deskew ran.
HGLOBAL CorrectPage(HGLOBAL page, const std::vector<int>& ids, double* angle = nullptr);
HGLOBAL SharpenPage(HGLOBAL page);
// name: autodensity, crop, deskew, descreen, rotate (argument in degrees) or
// unsharp (argument the amount). NotApplied when the operation failed.
HGLOBAL ApplyToPage(HGLOBAL page, const std::string& name, double argument);
double MeasurePageSkew(HGLOBAL page);

// Whether ApplyToPage knows the name, and whether it takes an argument.
bool IsSingleOperation(const std::string& name, bool& takesArgument);
