// Image types and the three lookups that tie them to bit counts and colour
// table capacities.
#pragma once

#include "platform/win32.h"

typedef SHORT ImageType;

enum : SHORT {
    IT_MONO = 0,
    IT_RGB24 = 1,
    IT_COLOR16 = 2,
    IT_COLOR256 = 3,
    IT_GRAY16 = 4,
    IT_GRAY256 = 5,
    IT_RGB15 = 6,
    IT_RGB16 = 7,
    IT_RGB32 = 8,
    IT_UNKNOWN = 9,
};

// Bits per pixel of a type; 0 outside 0 to 8.
int BitCountOfType(ImageType type);
// Colour table capacity of a type; 0 outside 0 to 8.
int PaletteSizeOfType(ImageType type);
// Type of a bit count; never a grey type (those come from the colour table).
ImageType TypeOfBitCount(int bits);
// Whether the corrections take images of the type: 24-bit colour and 8-bit
// grey only, the two types every operation may assume.
bool IsCorrectedType(int type);
