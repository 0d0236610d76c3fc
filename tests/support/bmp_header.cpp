// The BMP headers of the generated pages, little-endian field by field.
#include "bmp_header.h"

namespace {

// Builds the headers by appending each field in file order through PutLittle, so neither the
// machine's byte order nor struct padding affects the bytes.
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPaletteEntryBytes = 4;

// Appends the low byte first and drops bits beyond the given size: 1078 (0x0436) in 4 bytes
// becomes 36 04 00 00.
void PutLittle(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

void AppendBmpHeaders(std::string& out, int width, int height, int bits, uint32_t colours,
                      uint64_t imageBytes, uint32_t pelsPerMeter) {
    // Rows begin after the palette: 54 + 4 * 256 = 1078 with 256 colours, 54 with none.
    const uint64_t offset = kFileHeaderBytes + kInfoHeaderBytes + kPaletteEntryBytes * colours;
    out += "BM";
    PutLittle(out, offset + imageBytes, 4);
    PutLittle(out, 0, 4); // reserved
    PutLittle(out, offset, 4);
    PutLittle(out, kInfoHeaderBytes, 4);
    PutLittle(out, static_cast<uint32_t>(width), 4);
    PutLittle(out, static_cast<uint32_t>(height), 4);
    PutLittle(out, 1, 2); // planes
    PutLittle(out, static_cast<uint32_t>(bits), 2);
    PutLittle(out, 0, 4); // uncompressed
    PutLittle(out, imageBytes, 4);
    PutLittle(out, pelsPerMeter, 4);
    PutLittle(out, pelsPerMeter, 4);
    PutLittle(out, colours, 4);
    PutLittle(out, 0, 4); // every colour important
}
