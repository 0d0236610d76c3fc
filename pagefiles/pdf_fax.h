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
    bool endOfLine = false;   // each row starts with an end-of-line code
};

// Whether DecodeFax reads streams of these parameters: Group 4 on rows that
// are not byte-aligned, one-dimensional Group 3, and two-dimensional Group 3
// with end-of-line codes.
bool FaxDecodable(const FaxParameters& parameters);

// Decodes a fax stream into a bilevel grey page (black 0, white 255): Group
// 3 and Group 4.
bool DecodeFax(const std::string& data, const FaxParameters& parameters, Page& page,
               std::string& reason);

// Encodes a grey or colour page as a Group 4 stream, thresholded at middle
// grey, white runs for light pixels.
bool EncodeGroup4(const Page& page, std::string& data, std::string& reason);
