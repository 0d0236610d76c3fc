// CCITT fax streams as PDF files hold them, through libtiff's fax codec: a
// stream is wrapped in a one-strip TIFF to be decoded, and a bilevel page is
// encoded as Group 4 by writing such a TIFF and taking its strip.
#pragma once

#include <string>

#include "pagefiles/page.h"

struct FaxParameters {
    int k = 0;                // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
    int columns = 1728;       // pixels in a row
    int rows = 0;             // rows of the page
    bool inverted = false;    // the decoded picture shows black runs as white
    bool byteAligned = false; // each row starts on a byte
};

// Decodes a fax stream into an 8-bit grey page (black 0, white 255).
bool DecodeFax(const std::string& data, const FaxParameters& parameters, Page& page,
               std::string& reason);

// Encodes a grey or colour page as a Group 4 stream, thresholded at middle
// grey, white runs for light pixels.
bool EncodeGroup4(const Page& page, std::string& data, std::string& reason);
