// The pattern kinds: each pixel is a small formula of its position, so the
// files are the same on every machine.
#include "pattern_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bmp_header.h"

namespace {

struct Colour {
    int r, g, b;
};

// A new kind needs its name here, and its own branches in BitsOf, Table and AppendPixel wherever
// the defaults don't fit; c4 and mono get their pixels from PackedRow instead.
const char* const kKinds[] = {"rgb",   "fullrgb", "gray", "fullgray", "lowgray",   "tinted",
                              "rgb16", "rgb32",   "c4",   "mono",     "truncated", "notbmp"};

// Stays empty for the 16-, 24- and 32-bit kinds, whose pixels hold their colours directly. In
// tinted, blue is one level above red and green, except at entry 255, where it is capped. The c4
// entries run from pure blue to pure red, as 17 * 15 = 255.
std::vector<Colour> Table(const std::string& kind) {
    std::vector<Colour> table;
    if (kind == "gray" || kind == "fullgray" || kind == "lowgray")
        for (int k = 0; k < 256; ++k)
            table.push_back({k, k, k});
    else if (kind == "tinted")
        for (int k = 0; k < 256; ++k)
            table.push_back({k, k, std::min(255, k + 1)});
    else if (kind == "c4")
        for (int k = 0; k < 16; ++k)
            table.push_back({17 * k, 0, 255 - 17 * k});
    else if (kind == "mono")
        table = {{0, 0, 0}, {255, 255, 255}};
    return table;
}

int BitsOf(const std::string& kind) {
    if (kind == "rgb" || kind == "fullrgb" || kind == "truncated")
        return 24;
    if (kind == "rgb16")
        return 16;
    if (kind == "rgb32")
        return 32;
    if (kind == "c4")
        return 4;
    if (kind == "mono")
        return 1;
    return 8;
}

// A ramp with several per cent of the pixels at 0 and at 255, so that the
// 1 % tails of auto density already reach both ends.
int FullLevel(long long x, long long y, long long w, long long h) {
    // The pixel index runs from 0 to w * h - 1, so the ramp goes from -22 to 278 and the clamp
    // leaves roughly 7 to 8 % of a large picture at each end. The max keeps a 1 x 1 picture from
    // dividing by zero.
    long long ramp = ((x + y * w) * 300) / std::max(1LL, w * h - 1) - 22;
    return static_cast<int>(std::min(255LL, std::max(0LL, ramp)));
}

void AppendPixel(std::string& row, const std::string& kind, long long x, long long y, long long w,
                 long long h) {
    // Keeps the low eight bits, so formulas may overflow or go negative and simply wrap: -5 is
    // stored as 251.
    auto put = [&row](long long value) { row.push_back(static_cast<char>(value & 255)); };
    if (kind == "rgb" || kind == "truncated") {
        put(x * 7 + y * 3);
        put(x * y + 40);
        put(255 - x * 5 + y);
    } else if (kind == "fullrgb") {
        int level = FullLevel(x, y, w, h);
        put(level);
        put(level);
        put(level);
    } else if (kind == "fullgray") {
        put(FullLevel(x, y, w, h));
    } else if (kind == "lowgray") {
        // The remainder is 0 to 90, which gives levels 80 to 170.
        put(80 + (x * 3 + y * 5) % 91);
    } else if (kind == "gray" || kind == "tinted") {
        put(x * 11 + y * 17 + x * y);
    } else if (kind == "rgb16") {
        // Five bits per colour leave the top bit unused, so it is kept clear; the low byte goes
        // first.
        long long value = (x * 31 + y * 7) & 0x7FFF;
        put(value);
        put(value >> 8);
    } else if (kind == "rgb32") {
        put(x * 3);
        put(y * 5);
        put(x + y);
        put(0);
    }
}

std::string PackedRow(const std::string& kind, int y, int w, int h) {
    const int bits = BitsOf(kind);
    std::string row;
    if (bits >= 8) {
        for (int x = 0; x < w; ++x)
            AppendPixel(row, kind, x, y, w, h);
        return row;
    }
    const int perByte = 8 / bits;
    // Rounds up to whole bytes: 5 pixels of 4 bits take 3. The zero fill matters because pixels
    // are ORed in below.
    row.assign((static_cast<size_t>(w) * bits + 7) / 8, '\0');
    for (int x = 0; x < w; ++x) {
        int value = (x + y) % (1 << bits);
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        int shift = 8 - bits * (x % perByte + 1);
        row[x / perByte] =
            static_cast<char>(static_cast<unsigned char>(row[x / perByte]) | (value << shift));
    }
    return row;
}

} // namespace

bool IsPatternKind(const std::string& kind) {
    for (const char* known : kKinds)
        if (kind == known)
            return true;
    return false;
}

std::string PatternBitmapFile(const std::string& kind, int width, int height, int dpi) {
    if (kind == "notbmp")
        return "this is not a bitmap\n";
    const int bits = BitsOf(kind);
    const std::vector<Colour> table = Table(kind);
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits fill 15 bytes and take 16.
    const size_t stride = ((static_cast<size_t>(bits) * width + 31) / 32) * 4;
    std::string rows;
    // The bottom row comes first, as a BMP with positive height stores it.
    for (int y = height - 1; y >= 0; --y) {
        std::string row = PackedRow(kind, y, width, height);
        rows += row;
        rows.append(stride - row.size(), '\0');
    }
    std::string file;
    AppendBmpHeaders(file, width, height, bits, static_cast<uint32_t>(table.size()), rows.size(),
                     PelsPerMeterOfDpi(dpi));
    for (const Colour& c : table) {
        file.push_back(static_cast<char>(c.b));
        file.push_back(static_cast<char>(c.g));
        file.push_back(static_cast<char>(c.r));
        file.push_back('\0');
    }
    const size_t offset = file.size();
    file += rows;
    // Headers already announce the full size of the rows, but only half of those bytes remain.
    if (kind == "truncated")
        file.resize(offset + rows.size() / 2);
    return file;
}
