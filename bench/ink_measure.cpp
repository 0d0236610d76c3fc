#include "ink_measure.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Dark regions that a square of this side (of the image's shorter side)
// fits in are solid: surround where they touch the image border.
constexpr double kSolidSide = 1.0 / 60;
// A line along the border this dense in dark (of its length) is no line of a
// page.
constexpr double kDenseLine = 0.6;

struct Labels {
    std::vector<int> parent;
    int Find(int a) {
        while (parent[a] != a)
            a = parent[a] = parent[parent[a]];
        return a;
    }
    void Join(int a, int b) {
        a = Find(a);
        b = Find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

// Erosion (all) or dilation (any) of a binary map by a square of side
// 2 * radius + 1, one axis at a time with running counts.
std::vector<uint8_t> Square(const std::vector<uint8_t>& in, int width, int height, int radius,
                            bool all) {
    std::vector<uint8_t> across(in.size()), out(in.size());
    auto pass = [&](const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int lines,
                    int length, size_t lineStep, size_t step) {
        for (int l = 0; l < lines; ++l) {
            const size_t base = static_cast<size_t>(l) * lineStep;
            int count = 0;
            // count: set pixels of [i - radius, i + radius] within the line
            for (int i = 0; i < radius && i < length; ++i)
                count += src[base + static_cast<size_t>(i) * step];
            for (int i = 0; i < length; ++i) {
                if (i + radius < length)
                    count += src[base + static_cast<size_t>(i + radius) * step];
                if (i - radius - 1 >= 0)
                    count -= src[base + static_cast<size_t>(i - radius - 1) * step];
                int lo = i - radius < 0 ? 0 : i - radius;
                int hi = i + radius >= length ? length - 1 : i + radius;
                dst[base + static_cast<size_t>(i) * step] = all ? count == hi - lo + 1 : count > 0;
            }
        }
    };
    pass(in, across, height, width, static_cast<size_t>(width), 1);
    pass(across, out, width, height, 1, static_cast<size_t>(width));
    return out;
}

// The 8-connected regions of a binary map: a label per pixel (-1 where clear)
// and how many there are.
int LabelRegions(const std::vector<uint8_t>& set, int width, int height, std::vector<int>& label) {
    label.assign(set.size(), -1);
    Labels sets;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t i = static_cast<size_t>(y) * width + x;
            if (!set[i])
                continue;
            int own = -1;
            const int dx[4] = {-1, -1, 0, 1};
            for (int k = 0; k < 4; ++k) {
                int nx = x + dx[k], ny = k == 0 ? y : y - 1;
                if (nx < 0 || ny < 0 || nx >= width)
                    continue;
                int l = label[static_cast<size_t>(ny) * width + nx];
                if (l < 0)
                    continue;
                if (own < 0)
                    own = l;
                else
                    sets.Join(own, l);
            }
            if (own < 0) {
                own = static_cast<int>(sets.parent.size());
                sets.parent.push_back(own);
            }
            label[i] = own;
        }
    for (int& l : label)
        if (l >= 0)
            l = sets.Find(l);
    return static_cast<int>(sets.parent.size());
}

// The surround in a dark map: its solid parts (what a square of the given
// radius fits in) that touch the image border, with the dark pixels next to
// them.
std::vector<uint8_t> SolidSurround(const std::vector<uint8_t>& dark, int width, int height,
                                   int radius) {
    std::vector<uint8_t> solid =
        Square(Square(dark, width, height, radius, true), width, height, radius, false);
    std::vector<int> label;
    int count = LabelRegions(solid, width, height, label);
    std::vector<uint8_t> atBorder(static_cast<size_t>(count), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int l = label[static_cast<size_t>(y) * width + x];
            if (l >= 0 && (x == 0 || y == 0 || x == width - 1 || y == height - 1))
                atBorder[static_cast<size_t>(l)] = 1;
        }
    std::vector<uint8_t> core(dark.size(), 0);
    for (size_t i = 0; i < dark.size(); ++i)
        core[i] = label[i] >= 0 && atBorder[static_cast<size_t>(label[i])];
    std::vector<uint8_t> surround = Square(core, width, height, 1, false);
    for (size_t i = 0; i < dark.size(); ++i)
        surround[i] = surround[i] && dark[i];
    return surround;
}

// Marks as surround the bands along each side of the image made of lines
// (columns for the left and right, rows for the top and bottom) that are
// mostly dark: page edges seen beside the page, stripes of the scanner's lid,
// a binding shadow, a dotted or broken edge. A line counts as dark where it
// or one of its two neighbours is, so that a line wandering over three
// columns still does; a band ends before a run of lines that are not dense.
void MarkBorderBands(const std::vector<uint8_t>& dark, int width, int height,
                     std::vector<uint8_t>& surround) {
    auto at = [&](bool column, int line, int i) {
        return column ? static_cast<size_t>(i) * width + line
                      : static_cast<size_t>(line) * width + i;
    };
    auto dense = [&](bool column, int line, int lines) {
        long long count = 0;
        int length = column ? height : width;
        for (int i = 0; i < length; ++i) {
            bool any = false;
            for (int d = -1; d <= 1 && !any; ++d)
                any = line + d >= 0 && line + d < lines && dark[at(column, line + d, i)];
            count += any;
        }
        return static_cast<double>(count) / length >= kDenseLine;
    };
    for (int side = 0; side < 4; ++side) {
        const bool column = side < 2;
        const int lines = column ? width : height;
        const int length = column ? height : width;
        const int gap = std::max(3, lines / 200);
        int band = 0; // lines of the band, counted from the border
        for (int k = 0, light = 0; k < lines && light < gap; ++k) {
            int line = side % 2 == 0 ? k : lines - 1 - k;
            if (dense(column, line, lines)) {
                band = k + 1;
                light = 0;
            } else {
                ++light;
            }
        }
        for (int k = 0; k < band; ++k) {
            int line = side % 2 == 0 ? k : lines - 1 - k;
            for (int i = 0; i < length; ++i)
                if (dark[at(column, line, i)])
                    surround[at(column, line, i)] = 1;
        }
    }
}

// Marks as surround the lines along the border: the dark pixels within the
// outer strip of each side (a hundredth of the shorter side deep, 8 pixels at
// least) that, with gaps along the side of up to the strip's depth bridged,
// run along the side for a twentieth of it and four times their thickness: a
// page's edge, a scanner's line, broken or dashed.
void MarkBorderLines(const std::vector<uint8_t>& dark, int width, int height,
                     std::vector<uint8_t>& surround) {
    const int depth = std::max(8, std::min(width, height) / 100);
    for (int side = 0; side < 4; ++side) {
        const bool column = side < 2;
        std::vector<uint8_t> strip(dark.size(), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool inside = side == 0   ? x < depth
                              : side == 1 ? x >= width - depth
                              : side == 2 ? y < depth
                                          : y >= height - depth;
                size_t i = static_cast<size_t>(y) * width + x;
                strip[i] = inside && dark[i];
            }
        // Bridged along the side only.
        std::vector<uint8_t> bridged(strip.size(), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!strip[static_cast<size_t>(y) * width + x])
                    continue;
                for (int d = -depth; d <= depth; ++d) {
                    int bx = column ? x : x + d, by = column ? y + d : y;
                    if (bx >= 0 && by >= 0 && bx < width && by < height)
                        bridged[static_cast<size_t>(by) * width + bx] = 1;
                }
            }
        std::vector<int> label;
        int count = LabelRegions(bridged, width, height, label);
        std::vector<int> lo(static_cast<size_t>(count) * 2, 1 << 30), hi(lo.size(), -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int l = label[static_cast<size_t>(y) * width + x];
                if (l < 0)
                    continue;
                size_t k = static_cast<size_t>(l) * 2;
                lo[k] = std::min(lo[k], x), hi[k] = std::max(hi[k], x);
                lo[k + 1] = std::min(lo[k + 1], y), hi[k + 1] = std::max(hi[k + 1], y);
            }
        for (size_t i = 0; i < dark.size(); ++i) {
            if (!strip[i])
                continue;
            size_t k = static_cast<size_t>(label[i]) * 2;
            int across = column ? hi[k] - lo[k] + 1 : hi[k + 1] - lo[k + 1] + 1;
            int along =
                column ? hi[k + 1] - lo[k + 1] + 1 - 2 * depth : hi[k] - lo[k] + 1 - 2 * depth;
            if (along * 20 >= (column ? height : width) && along >= 4 * across)
                surround[i] = 1;
        }
    }
}

} // namespace

int OtsuThreshold(const long long histogram[256]) {
    long long total = 0;
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        total += histogram[v];
        sum += static_cast<double>(v) * histogram[v];
    }
    long long below = 0;
    double sumBelow = 0;
    double best = -1;
    int threshold = 127;
    for (int t = 0; t < 255; ++t) {
        below += histogram[t];
        sumBelow += static_cast<double>(t) * histogram[t];
        long long above = total - below;
        if (below == 0 || above == 0)
            continue;
        double meanBelow = sumBelow / below;
        double meanAbove = (sum - sumBelow) / above;
        double between =
            static_cast<double>(below) * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

InkMeasure MeasureInk(const uint8_t* grey, int width, int height) {
    InkMeasure m;
    m.width = width;
    m.height = height;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int shorter = width < height ? width : height;
    const int radius = std::max(2, static_cast<int>(shorter * kSolidSide / 2));
    long long histogram[256] = {};
    for (size_t i = 0; i < n; ++i)
        ++histogram[grey[i]];
    int first = OtsuThreshold(histogram);
    std::vector<uint8_t> dark(n);
    for (size_t i = 0; i < n; ++i)
        dark[i] = grey[i] <= first;
    std::vector<uint8_t> surround = SolidSurround(dark, width, height, radius);
    MarkBorderBands(dark, width, height, surround);
    MarkBorderLines(dark, width, height, surround);

    m.threshold = first;
    m.isInk.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        m.isInk[i] = !surround[i] && grey[i] <= m.threshold;
        m.ink += m.isInk[i];
        m.surround += surround[i];
    }
    m.isSurround = std::move(surround);
    return m;
}

long long InkMeasure::InkOutside(const InkBox& box) const {
    long long outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isInk[static_cast<size_t>(y) * width + x] &&
                (x < box.left || x > box.right || y < box.top || y > box.bottom))
                ++outside;
    return outside;
}

void InkMeasure::OutsideBySide(const InkBox& box, long long out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!isInk[static_cast<size_t>(y) * width + x])
                continue;
            if (x < box.left)
                ++out[0];
            else if (x > box.right)
                ++out[2];
            else if (y < box.top)
                ++out[1];
            else if (y > box.bottom)
                ++out[3];
        }
}

double InkMeasure::KeptPercent(const InkBox& box) const {
    if (ink == 0)
        return 100.0;
    return 100.0 * static_cast<double>(ink - InkOutside(box)) / static_cast<double>(ink);
}
