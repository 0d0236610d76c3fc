// The table of image types: bits per pixel, colour table capacity, and the
// type of a bit count.
#include "image/image_type.h"

namespace {
const int kBitCounts[9] = {1, 24, 4, 8, 4, 8, 16, 16, 32};
const int kPaletteSizes[9] = {2, 256, 16, 256, 16, 256, 256, 256, 256};
} // namespace

int BitCountOfType(ImageType type) {
    return (type >= 0 && type <= 8) ? kBitCounts[type] : 0;
}

int PaletteSizeOfType(ImageType type) {
    return (type >= 0 && type <= 8) ? kPaletteSizes[type] : 0;
}

ImageType TypeOfBitCount(int bits) {
    switch (bits) {
    case 1:
        return IT_MONO;
    case 4:
        return IT_COLOR16;
    case 8:
        return IT_COLOR256;
    case 15:
        return IT_RGB15;
    case 16:
        return IT_RGB16;
    case 24:
        return IT_RGB24;
    case 32:
        return IT_RGB32;
    default:
        return IT_UNKNOWN;
    }
}

bool IsCorrectedType(int type) {
    return type == IT_RGB24 || type == IT_GRAY256;
}
