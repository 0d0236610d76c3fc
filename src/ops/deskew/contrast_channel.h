// The grey picture the page analyses look at in a colour page: its luminance,
// or one colour channel where that channel shows the page's ink far better
// (blue ink on yellowed paper is nearly as bright as the paper in luminance
// and in blue, but dark in red).
#pragma once

#include "image/dib_image.h"

enum class ContrastChannel { Luminance, Blue, Green, Red };

// The channel of an IT_RGB24 image whose dark and bright parts lie furthest
// apart (the gap between the means of the two classes that best split its
// levels, on every fourth row), where it beats the luminance's by a quarter;
// Luminance otherwise, for any other type, or when no row can be read.
ContrastChannel ChooseContrastChannel(DibImage* image);

// Adds the levels of every fourth row of an IT_RGB24 image, from the third,
// to the histograms of its luminance, blue, green and red, reading the rows
// where they lie while the image is in memory: the choice's make-up. False
// when a row cannot be read.
bool ContrastHistograms(DibImage* image, unsigned long (&histograms)[4][256]);

// A 24-bit pixel's level in the channel.
inline BYTE ChannelLevel(const BYTE* bgr, ContrastChannel channel) {
    switch (channel) {
    case ContrastChannel::Blue:
        return bgr[0];
    case ContrastChannel::Green:
        return bgr[1];
    case ContrastChannel::Red:
        return bgr[2];
    case ContrastChannel::Luminance:
        break;
    }
    return static_cast<BYTE>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2]) >> 8);
}

// The levels of a 24-bit row of width pixels in the channel.
void ChannelOfRow(const BYTE* bgr, LONG width, ContrastChannel channel, BYTE* out);

// The gap between the means of the two classes of levels that Otsu's
// criterion splits the histogram into at *threshold (dark at or below it);
// 0 with the threshold 0 when one class stays empty.
double OtsuGap(const unsigned long (&histogram)[256], int* threshold);
