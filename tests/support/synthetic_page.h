// A halftone page: a white sheet turned by a small angle on a dark
// scanner surround, carrying lines of text-like strokes and a halftone picture
// whose screen descreening smooths. Rows are drawn one at a time, so a page of
// any size can be written without holding all of it.
#pragma once

#include <cmath>
#include <cstdint>

struct SyntheticPage {
    int width = 640;
    int height = 480;
    double angleDegrees = 2.0;

    // Fills 3 x width bytes (blue, green, red) of picture row y, 0 being the top.
    void DrawRow(int y, unsigned char* bgr) const {
        const double turn = angleDegrees * 3.14159265358979 / 180.0;
        const double c = std::cos(turn);
        const double s = std::sin(turn);
        const double cx = width / 2.0;
        const double cy = height / 2.0;
        const double dy = y - cy;
        for (int x = 0; x < width; ++x) {
            // Sheet coordinates, as fractions of the page from its centre.
            const double dx = x - cx;
            const double u = (c * dx + s * dy) / width;
            const double v = (-s * dx + c * dy) / height;
            unsigned level = Surround(x, y);
            if (std::fabs(u) < 0.40 && std::fabs(v) < 0.43)
                level = Sheet(u, v);
            unsigned char* p = bgr + 3 * x;
            p[0] = static_cast<unsigned char>(level);
            p[1] = static_cast<unsigned char>(level > 8 ? level - 8 : 0);
            p[2] = static_cast<unsigned char>(level > 16 ? level - 16 : 0);
        }
    }

private:
    static uint32_t Mix(uint32_t a, uint32_t b) {
        uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 13;
        return h;
    }

    static unsigned Surround(int x, int y) {
        return 20u + (Mix(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 7u);
    }

    // Paper, text lines in the upper part, a screened picture below.
    unsigned Sheet(double u, double v) const {
        const double pxU = u * width;
        const double pxV = v * height;
        if (v < 0.05) {
            const double lineHeight = height * 0.03 + 3.0;
            const double row = (pxV + height) / lineHeight;
            const double inLine = row - std::floor(row);
            if (inLine > 0.35 && inLine < 0.7 && std::fabs(u) < 0.34) {
                const double wordWidth = width * 0.04 + 4.0;
                const double word = (pxU + width) / wordWidth;
                uint32_t key = Mix(static_cast<uint32_t>(row), static_cast<uint32_t>(word));
                if (word - std::floor(word) < 0.8 && (key & 3u) != 0)
                    return 40u;
            }
            return 236u;
        }
        if (std::fabs(u) < 0.30 && v < 0.38) {
            // A grey ramp printed as a dot screen of 6-pixel cells.
            const double cell = 6.0;
            const double gu = pxU / cell - std::floor(pxU / cell) - 0.5;
            const double gv = pxV / cell - std::floor(pxV / cell) - 0.5;
            const double darkness = (u + 0.30) / 0.60;
            return gu * gu + gv * gv < darkness * 0.35 ? 30u : 230u;
        }
        return 236u;
    }
};
