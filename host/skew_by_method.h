// A page's skew measured by the method a host names, as the command line's
// `skew --method` and Python's skew() report it: border (the border walk
// alone, confidence 1 when the border is real evidence, else 0), content
// (text lines and rules) or auto (what Deskew would turn by, with its
// options).
#pragma once

#include <string>

#include "ops/deskew/deskew_image.h"

class DibImage;

// Whether name is one of the methods: border, content or auto.
bool IsSkewMethod(const std::string& name);

// The angle, its confidence and where it comes from, measured on image (a
// working copy) by method, one of IsSkewMethod's names; options are
// Deskew's, for auto. A storage failure on the way is left in the call's
// failure state for the caller to look at.
SkewChoice MeasureSkewByMethod(DibImage* image, const std::string& method,
                               const DeskewOptions& options);
