// JBIG2 images as PDF files hold them (an embedded stream and, where the
// image has one, its /JBIG2Globals stream of shared segments), decoded by
// jbig2dec.
#pragma once

#include <string>

#include "pagefiles/page.h"

// Decodes a JBIG2 page of width x height into a bilevel grey page (black 0,
// white 255); inverted: the image's 1 bits are white (a /Decode of [1 0]).
// jbig2dec's memory is held to what a page of that size may need.
bool DecodeJbig2(const std::string& data, const std::string& globals, int width, int height,
                 bool inverted, Page& page, std::string& reason);

// The version of jbig2dec the decoder was built with ("0.19").
std::string Jbig2Version();
