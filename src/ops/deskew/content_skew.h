// Content skew: the angle of a page's text lines and rules, measured from the
// content alone, for pages whose border says nothing (a scan under a white lid,
// where the surround is as bright as the paper).
#pragma once

#include "image/dib_image.h"

struct ContentSkew {
    // Degrees in [-45, 45], signed as the border measurement signs it: positive
    // when the lines fall toward the right. 0 when nothing was measured.
    double angle;
    // 0 (no evidence: blank, too little ink, more ink than paper, no line
    // structure, a peak at the end of the range, parts of the page that
    // contradict the angle or no two of them bearing it out) to 1 (a sharp,
    // lone peak of aligned lines that the page's bands or columns share).
    double confidence;
    // Why the confidence is 0, a static text; null when it is the peak's own
    // figure.
    const char* doubt = nullptr;
};

// Confidence from which a content angle is trusted to turn a page.
constexpr double kTrustedContentConfidence = 0.5;

// How the projection profiles are counted, all to the same counts: the ink
// pixels one at a time, every pixel of the picture column by column in
// vectors (with the memory for a byte a pixel of the reduced copies), or the
// quicker of the two for each copy.
enum class ProfileCounting { Quicker, InkPixels, Columns };

// Measures an IT_RGB24 or IT_GRAY256 image row by row through ReadRow, within
// work buffers of a bounded size whatever the page's size. Leaves the image as
// it is and reports no progress. {0, 0} for any other type, a page under
// 16 x 16 pixels, or a work buffer that cannot be had.
ContentSkew MeasureContentSkew(DibImage* image,
                               ProfileCounting counting = ProfileCounting::Quicker);
