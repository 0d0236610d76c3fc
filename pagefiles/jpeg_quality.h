// The quality a JPEG stream was most likely written at, from its luminance
// quantisation table compared with the standard table scaled as libjpeg
// scales it for each quality.
#pragma once

#include <cstddef>

// 1 to 100; 0 when the stream's header cannot be read.
int EstimateJpegQuality(const unsigned char* data, size_t size);
