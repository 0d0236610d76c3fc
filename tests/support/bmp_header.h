// The 14-byte file header and the 40-byte information header of a BMP file,
// as every page kind of the generator writes them.
#pragma once

#include <cstdint>
#include <string>

// Pixels per metre of a resolution in dots per inch, rounded as the library does.
inline uint32_t PelsPerMeterOfDpi(int dpi) {
    return static_cast<uint32_t>((static_cast<long long>(dpi) * 10000 + 127) / 254);
}

// Appends both headers: colours palette entries follow them, then imageBytes
// of rows; the file's size counts all of it.
void AppendBmpHeaders(std::string& out, int width, int height, int bits, uint32_t colours,
                      uint64_t imageBytes, uint32_t pelsPerMeter);
