/*
 * Sums the histogram once, then moves the split upward, getting the light class by subtraction
 * from the totals.
 */
#include "ops/otsu_level.h"

int OtsuLevel(const unsigned long (&histogram)[256], double* gap) {
    double total = 0, weighted = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        weighted += static_cast<double>(i) * histogram[i];
    }
    double below = 0, belowWeighted = 0, bestSpread = -1;
    int level = -1;
    for (int t = 0; t < 255; ++t) {
        below += histogram[t];
        belowWeighted += static_cast<double>(t) * histogram[t];
        double above = total - below;
        // An empty class has no mean to divide for; if every split is skipped, gap stays
        // unwritten.
        if (below == 0 || above == 0)
            continue;
        double darkMean = belowWeighted / below;
        double lightMean = (weighted - belowWeighted) / above;
        double spread = below * above * (lightMean - darkMean) * (lightMean - darkMean);
        // Ties keep the lowest level: with counts only at 10 and 200, splits 10 to 199 tie and 10
        // is returned.
        if (spread > bestSpread) {
            bestSpread = spread;
            level = t;
            if (gap != nullptr)
                *gap = lightMean - darkMean;
        }
    }
    return level;
}
