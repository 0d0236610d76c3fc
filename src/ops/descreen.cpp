// Descreen: every sample is blended between itself and the mean of its twelve
// nearest neighbours (all samples of the same channel whose column and row
// distances add up to 1 or 2). The blend weight comes from a table indexed by
// the local gradient |up - down| + |left - right|: a two-sided Gaussian around
// gradient 45 whose height n grows with the square root of the resolution, so
// that screen patterns are smoothed while strong edges keep their contrast. A
// light unsharp mask follows.
//
// The rows pass through a window of five padded rows (two above, the current
// one, two below) with a margin of two pixels. Near the top and bottom the
// window holds whichever rows its rotation left there.
#include "ops/descreen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "memory/work_buffer.h"
#include "ops/unsharp_mask.h"

namespace {

constexpr int kTableEntries = kDescreenTableEntries;
constexpr int kTableCentre = 45;
constexpr int kTableLeftWidth = 30;
constexpr int kTableRightWidth = 67;
constexpr int kWindowRows = kDescreenWindowRows;
constexpr int kMargin = kDescreenMargin;
constexpr int kUnknownResolution = 300;
// The closing unsharp mask's amount: 45000 / (resolution + 300).
constexpr int kUnsharpScale = 45000;
constexpr int kUnsharpOffset = 300;
// The amplitude's scale: the single-precision value nearest 1 / 39900.
constexpr DWORD kAmplitudeScaleBits = 0x37D23DA5u;
// The amplitude is sqrt(resolution x scale) times this.
constexpr double kAmplitudeFactor = 5000.0;
// The samples whose column and row distances add up to 1 or 2.
constexpr int kNeighbourCount = 12;
// Blend weights are in 256ths: table entries 0 to 255 and the rest.
constexpr int kWeightBits = 8;
constexpr int kWeightOne = 1 << kWeightBits;

float AmplitudeScale() {
    DWORD bits = kAmplitudeScaleBits;
    float k;
    std::memcpy(&k, &bits, sizeof k);
    return k;
}

// Filters the current row (window slot 2) into out. Each row pointer points
// at the row's first pixel; the margins lie before and after it.
void FilterRow(const BYTE* const rows[kWindowRows], const BYTE* table, DWORD w, DWORD g,
               BYTE* out) {
    const BYTE* above2 = rows[0];
    const BYTE* above = rows[1];
    const BYTE* row = rows[2];
    const BYTE* below = rows[3];
    const BYTE* below2 = rows[4];
    const ptrdiff_t d = static_cast<ptrdiff_t>(g);
    for (ptrdiff_t k = 0; k < static_cast<ptrdiff_t>(w); ++k) {
        int s = row[k];
        int gradient = std::abs(above[k] - below[k]) + std::abs(row[k - d] - row[k + d]);
        int weight = table[gradient];
        int sum = above2[k] + above[k - d] + above[k] + above[k + d] + row[k - 2 * d] + row[k - d] +
                  row[k + d] + row[k + 2 * d] + below[k - d] + below[k] + below[k + d] + below2[k];
        out[k] = static_cast<BYTE>((sum * weight / kNeighbourCount + s * (kWeightOne - weight)) >>
                                   kWeightBits);
    }
}

} // namespace

void BuildDescreenTable(BYTE* table, int centre, int leftWidth, int rightWidth, int n) {
    const int floorWeight = n / 5;
    bool floored = false;
    for (int i = 0; i < kTableEntries; ++i) {
        int v = floorWeight;
        if (!floored) {
            int d = i - centre;
            int sigma = i <= centre ? leftWidth : rightWidth;
            double e = std::exp(-static_cast<double>(d * d) / (2.0 * sigma * sigma));
            v = static_cast<int>(n * e + 1.0);
            if (v >= 256)
                v = 255;
            if (i > n && v < floorWeight) {
                v = floorWeight;
                floored = true;
            }
        }
        table[i] = static_cast<BYTE>(v);
    }
}

// Resolution in whole dots per inch, 300 when the header gives none.
int DescreenResolution(const DibImage* image) {
    int dpi = DpiOfPelsPerMeter(image->Header()->biXPelsPerMeter);
    return dpi > 0 ? dpi : kUnknownResolution;
}

int DescreenAmplitude(int resolution) {
    return static_cast<int>(
        std::sqrt(static_cast<double>(resolution) * static_cast<double>(AmplitudeScale())) *
        kAmplitudeFactor);
}

int DescreenUnsharpAmount(int resolution) {
    return kUnsharpScale / (resolution + kUnsharpOffset);
}

void BuildDescreenWeights(BYTE* table, int resolution) {
    BuildDescreenTable(table, kTableCentre, kTableLeftWidth, kTableRightWidth,
                       DescreenAmplitude(resolution));
}

int DescreenPlain(DibImage*& image, ProgressFunction progress) {
    DWORD g = image->BytesPerPixel();
    DWORD w = image->RowByteCount();
    DWORD margin = kMargin * g;
    DWORD lineBytes = w + 2u * margin + 1u;
    LONG height = image->Height();

    GlobalBlock lineBlocks[kWindowRows + 1];
    GlobalBlock tableBlock;
    BYTE* slots[kWindowRows] = {};
    BYTE* output = nullptr;
    BYTE* table = nullptr;
    bool allocated = true;
    for (int b = 0; b <= kWindowRows && allocated; ++b) {
        BYTE* line = AllocWorkBuffer(lineBlocks[b], GMEM_MOVEABLE, lineBytes);
        allocated = line != nullptr;
        if (b < kWindowRows)
            slots[b] = line;
        else
            output = line;
    }
    if (allocated)
        table = AllocWorkBuffer(tableBlock, GMEM_MOVEABLE, kTableEntries);

    int result = 0;
    int resolution = DescreenResolution(image);
    if (table != nullptr) {
        BuildDescreenWeights(table, resolution);

        // Rows 1, 1, 1, 0, 1 from the top slot down. A single-row image has no
        // row 1: row 0 stands in for it, as the last rows stand in for the
        // missing rows below them further down.
        LoadPaddedRow(image, height > 1 ? 1 : 0, slots[4], kMargin);
        LoadPaddedRow(image, 0, slots[3], kMargin);
        for (int s = 0; s < 3; ++s)
            std::memcpy(slots[s], slots[4], lineBytes);

        for (LONG j = 0; j < height; ++j) {
            progress(static_cast<LONG>(100LL * j / height));
            BYTE* leaving = slots[0];
            for (int s = 0; s + 1 < kWindowRows; ++s)
                slots[s] = slots[s + 1];
            slots[4] = leaving;
            if (j + 2 < height)
                LoadPaddedRow(image, j + 2, slots[4], kMargin);

            const BYTE* rows[kWindowRows];
            for (int s = 0; s < kWindowRows; ++s)
                rows[s] = slots[s] + margin;
            FilterRow(rows, table, w, g, output);
            image->WriteRow(j, output);
        }
        result = 1;
    }

    progress(100);
    tableBlock.Free();
    for (GlobalBlock& block : lineBlocks)
        block.Free();

    if (result == 1)
        result = UnsharpMask(image, DescreenUnsharpAmount(resolution), progress, 0);
    return result;
}
