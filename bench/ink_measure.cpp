#include "ink_measure.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Dark regions that a square of this side (of the image's shorter side)
// fits in are solid: surround where they touch the image border.
constexpr double kSolidSide = 1.0 / 60;
// Ink lies at least this far below the brightest level within a fortieth of
// the shorter side.
constexpr int kContrast = 32;
constexpr int kGroundShare = 40;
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
// radius fits in) that touch the image border or the fill, with the dark
// pixels next to them.
std::vector<uint8_t> SolidSurround(const std::vector<uint8_t>& dark,
                                   const std::vector<uint8_t>& fill, int width, int height,
                                   int radius) {
    std::vector<uint8_t> besideFill = Square(fill, width, height, 1, false);
    std::vector<uint8_t> solid =
        Square(Square(dark, width, height, radius, true), width, height, radius, false);
    std::vector<int> label;
    int count = LabelRegions(solid, width, height, label);
    std::vector<uint8_t> atBorder(static_cast<size_t>(count), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int l = label[static_cast<size_t>(y) * width + x];
            if (l >= 0 && (x == 0 || y == 0 || x == width - 1 || y == height - 1 ||
                           besideFill[static_cast<size_t>(y) * width + x]))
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

// Where the picture begins inside the fill on each side: per row the first
// and last column that is no fill, per column the first and last row (the
// image border where there is no fill).
struct PictureEdges {
    std::vector<int> first, last, top, bottom;
};

PictureEdges EdgesOf(const std::vector<uint8_t>& fill, int width, int height) {
    PictureEdges e;
    e.first.assign(static_cast<size_t>(height), 0);
    e.last.assign(static_cast<size_t>(height), width - 1);
    e.top.assign(static_cast<size_t>(width), 0);
    e.bottom.assign(static_cast<size_t>(width), height - 1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = fill.data() + static_cast<size_t>(y) * width;
        while (e.first[y] < width - 1 && row[e.first[y]])
            ++e.first[y];
        while (e.last[y] > 0 && row[e.last[y]])
            --e.last[y];
    }
    for (int x = 0; x < width; ++x) {
        while (e.top[x] < height - 1 && fill[static_cast<size_t>(e.top[x]) * width + x])
            ++e.top[x];
        while (e.bottom[x] > 0 && fill[static_cast<size_t>(e.bottom[x]) * width + x])
            --e.bottom[x];
    }
    return e;
}

// Marks as surround the bands along each side of the picture (inside the
// rotation's fill, where there is one) made of lines
// (columns for the left and right, rows for the top and bottom) that are
// mostly dark: page edges seen beside the page, stripes of the scanner's lid,
// a binding shadow, a dotted or broken edge. A line counts as dark where it
// or one of its two neighbours is, so that a line wandering over three
// columns still does; a band ends before a run of lines that are not dense.
void MarkBorderBands(const std::vector<uint8_t>& dark, const PictureEdges& edges, int width,
                     int height, std::vector<uint8_t>& surround) {
    for (int side = 0; side < 4; ++side) {
        const bool column = side < 2;
        const int lines = column ? width : height;
        const int length = column ? height : width;
        // Pixel i along the line that lies k lines inside the picture's edge
        // on this side.
        auto at = [&](int k, int i) {
            int x = side == 0 ? edges.first[i] + k : side == 1 ? edges.last[i] - k : i;
            int y = side == 2 ? edges.top[i] + k : side == 3 ? edges.bottom[i] - k : i;
            x = x < 0 ? 0 : x >= width ? width - 1 : x;
            y = y < 0 ? 0 : y >= height ? height - 1 : y;
            return static_cast<size_t>(y) * width + x;
        };
        auto dense = [&](int k) {
            long long count = 0;
            for (int i = 0; i < length; ++i) {
                bool any = false;
                for (int d = -1; d <= 1 && !any; ++d)
                    any = k + d >= 0 && k + d < lines && dark[at(k + d, i)];
                count += any;
            }
            return static_cast<double>(count) / length >= kDenseLine;
        };
        const int gap = std::max(3, lines / 200);
        int band = 0; // lines of the band, counted from the edge
        for (int k = 0, light = 0; k < lines && light < gap; ++k) {
            if (dense(k)) {
                band = k + 1;
                light = 0;
            } else {
                ++light;
            }
        }
        for (int k = 0; k < band; ++k)
            for (int i = 0; i < length; ++i)
                if (dark[at(k, i)])
                    surround[at(k, i)] = 1;
    }
}

// Marks as surround the lines along the border (or along the fill): the dark
// pixels within the outer strip of each side (a fortieth of the shorter side deep, 8 pixels at
// least) that, with gaps along the side of up to the strip's depth bridged,
// run along the side for a twentieth of it, no thicker on average than a
// quarter of the strip: a page's edge, a scanner's line, broken or dashed.
void MarkBorderLines(const std::vector<uint8_t>& dark, const PictureEdges& edges, int width,
                     int height, std::vector<uint8_t>& surround) {
    const int depth = std::max(8, std::min(width, height) / 40);
    // Where each row and column leaves the fill: the border of what the
    // image shows.
    const std::vector<int>& first = edges.first;
    const std::vector<int>& last = edges.last;
    const std::vector<int>& top = edges.top;
    const std::vector<int>& bottom = edges.bottom;
    for (int side = 0; side < 4; ++side) {
        const bool column = side < 2;
        std::vector<uint8_t> strip(dark.size(), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool inside = side == 0   ? x < first[y] + depth
                              : side == 1 ? x > last[y] - depth
                              : side == 2 ? y < top[x] + depth
                                          : y > bottom[x] - depth;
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
        // Each region's extent along the side (bridged) and its dark pixels
        // in the strip, whose share of that length is its mean thickness.
        std::vector<int> lo(static_cast<size_t>(count), 1 << 30), hi(lo.size(), -1);
        std::vector<long long> pixels(lo.size(), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                size_t i = static_cast<size_t>(y) * width + x;
                int l = label[i];
                if (l < 0)
                    continue;
                int along = column ? y : x;
                lo[l] = std::min(lo[l], along), hi[l] = std::max(hi[l], along);
                pixels[l] += strip[i];
            }
        for (size_t i = 0; i < dark.size(); ++i) {
            if (!strip[i])
                continue;
            int l = label[i];
            long long along = hi[l] - lo[l] + 1 - 2 * depth;
            // Along a twentieth of the side, four times as long as thick,
            // and a quarter of the strip thick on average.
            if (along * 20 >= (column ? height : width) && 4 * pixels[l] <= along * along &&
                4 * pixels[l] <= along * depth)
                surround[i] = 1;
        }
    }
}

// The brightest level within a square of side 2 * radius + 1 about each
// pixel, one axis at a time (a running maximum over a monotone queue).
std::vector<uint8_t> LocalBrightest(const uint8_t* grey, int width, int height, int radius) {
    std::vector<uint8_t> across(static_cast<size_t>(width) * height), out(across.size());
    std::vector<int> queue(static_cast<size_t>(std::max(width, height)) + 1);
    auto pass = [&](const uint8_t* src, uint8_t* dst, int lines, int length, size_t lineStep,
                    size_t step) {
        for (int l = 0; l < lines; ++l) {
            const size_t base = static_cast<size_t>(l) * lineStep;
            auto at = [&](int i) { return src[base + static_cast<size_t>(i) * step]; };
            int head = 0, tail = 0, next = 0;
            for (int i = 0; i < length; ++i) {
                for (; next < length && next <= i + radius; ++next) {
                    while (tail > head && at(queue[tail - 1]) <= at(next))
                        --tail;
                    queue[tail++] = next;
                }
                while (queue[head] < i - radius)
                    ++head;
                dst[base + static_cast<size_t>(i) * step] = at(queue[head]);
            }
        }
    };
    pass(grey, across.data(), height, width, static_cast<size_t>(width), 1);
    pass(across.data(), out.data(), width, height, 1, static_cast<size_t>(width));
    return out;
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

// The white a rotation fills the corners with: the pure white pixels that
// connect to the image border, where they are less than half the image (on a
// page of pure white paper the fill cannot be told from it: none).
std::vector<uint8_t> FillOf(const uint8_t* white, int width, int height) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> fill(n, 0);
    if (white == nullptr)
        return fill;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += white[i] != 0;
    if (count * 2 >= n)
        return fill;
    std::vector<size_t> stack;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t i = static_cast<size_t>(y) * width + x;
            if ((x == 0 || y == 0 || x == width - 1 || y == height - 1) && white[i] && !fill[i]) {
                fill[i] = 1;
                stack.push_back(i);
            }
        }
    while (!stack.empty()) {
        size_t i = stack.back();
        stack.pop_back();
        int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int k = 0; k < 4; ++k) {
            int nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                continue;
            size_t j = static_cast<size_t>(ny) * width + nx;
            if (white[j] && !fill[j]) {
                fill[j] = 1;
                stack.push_back(j);
            }
        }
    }
    return fill;
}

InkMeasure MeasureInk(const uint8_t* grey, const uint8_t* white, int width, int height) {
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
    const std::vector<uint8_t> fill = FillOf(white, width, height);
    std::vector<uint8_t> surround = SolidSurround(dark, fill, width, height, radius);
    const PictureEdges edges = EdgesOf(fill, width, height);
    MarkBorderBands(dark, edges, width, height, surround);
    MarkBorderLines(dark, edges, width, height, surround);

    // A surround weighs on Otsu's threshold: taken again over the rest, where
    // that is lower, it splits the page's own ink and paper.
    long long rest[256] = {};
    for (size_t i = 0; i < n; ++i)
        if (!surround[i])
            ++rest[grey[i]];
    m.threshold = std::min(first, OtsuThreshold(rest));
    // Ink stands out from the paper about it, where shaded or stained paper
    // below the threshold does not.
    const int reach = std::max(3, shorter / kGroundShare);
    std::vector<uint8_t> ground = LocalBrightest(grey, width, height, reach);
    m.isInk.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        m.isInk[i] = !surround[i] && grey[i] <= m.threshold && grey[i] + kContrast <= ground[i];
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
