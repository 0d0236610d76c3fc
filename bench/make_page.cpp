// Writes a large synthetic scanned page as a 24-bit BMP file, row by row:
//   lumivo_make_page OUT.bmp [WIDTH HEIGHT [ANGLE]]
// The default, 12000 x 12000 pixels turned by 2 degrees, holds 432 MB of pixels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "synthetic_page.h"

namespace {

// Writes the low bytes of value, lowest first, whatever the host's own byte order: 54 in four
// bytes becomes 54, 0, 0, 0. Higher bits are dropped silently, so the size must be checked before
// it gets here.
void PutLittle(unsigned char* p, unsigned long long value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: lumivo_make_page OUT.bmp [WIDTH HEIGHT [ANGLE]]\n");
        return 2;
    }
    SyntheticPage page;
    page.width = argc >= 4 ? std::atoi(argv[2]) : 12000;
    page.height = argc >= 4 ? std::atoi(argv[3]) : 12000;
    page.angleDegrees = argc == 5 ? std::atof(argv[4]) : 2.0;
    // Rows are padded to a multiple of four bytes: a width of 5 gives (15 + 3) & ~3 = 16.
    const unsigned long long stride = (3ull * static_cast<unsigned>(page.width) + 3u) & ~3ull;
    const unsigned long long pixelBytes = stride * static_cast<unsigned>(page.height);
    // The header keeps the file size in 32 bits, its own 54 bytes included. For positive int sizes
    // the 64-bit product cannot wrap, so a page that is too large is caught here. Text that is no
    // number reads as 0 and is refused too.
    if (page.width <= 0 || page.height <= 0 || 54u + pixelBytes > 0xFFFFFFFFull) {
        std::fprintf(stderr, "lumivo_make_page: the page must fit a BMP file (below 4 GiB)\n");
        return 2;
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    unsigned char header[54] = {'B', 'M'};
    PutLittle(header + 2, 54u + pixelBytes, 4);
    PutLittle(header + 10, 54, 4);
    PutLittle(header + 14, 40, 4);
    PutLittle(header + 18, static_cast<unsigned>(page.width), 4);
    // A positive height marks the rows as stored bottom up, which the loop below must match.
    PutLittle(header + 22, static_cast<unsigned>(page.height), 4);
    PutLittle(header + 26, 1, 2);
    PutLittle(header + 28, 24, 2);
    PutLittle(header + 34, pixelBytes, 4);
    PutLittle(header + 38, 11811, 4); // 300 dpi
    PutLittle(header + 42, 11811, 4);
    bool written = std::fwrite(header, sizeof header, 1, out) == 1;
    // The file keeps the bottom row first.
    std::vector<unsigned char> row(stride, 0);
    for (int y = page.height - 1; written && y >= 0; --y) {
        page.DrawRow(y, row.data());
        written = std::fwrite(row.data(), row.size(), 1, out) == 1;
    }
    // fclose comes first in the test so that the file is closed even after a failed write. It also
    // flushes the last buffered bytes, so a full disk may show only here.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "lumivo_make_page: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    std::printf("%s: %d x %d, 24 bits, %llu bytes of pixels\n", argv[1], page.width, page.height,
                pixelBytes);
    return 0;
}
