/* Measures pages for scripts/quality, with Leptonica as the reference:
 *   lumivo_page_measure skew FILE
 *     "ANGLE CONFIDENCE": Leptonica's skew search (sweep to 15 degrees) on
 *     the page binarised at its Otsu threshold, signed as lumivo signs a skew
 *     (positive when the lines fall toward the right); "nan 0" when it
 *     finds none.
 *   lumivo_page_measure same BEFORE AFTER
 *     "1" when the two pages have the same size and the same grey pixels
 *     (within the rounding of a lossy file), else "0".
 *   lumivo_page_measure paper FILE
 *     "THRESHOLD PAPER WHITE": the page's Otsu threshold, the median of the
 *     grey levels above it (the paper) and the share of pure white pixels.
 * Every page is taken as 8-bit grey (Leptonica's conversion). The ink a cut
 * keeps is measured by lumivo_ink_check cut, the one measure of ink. */
#include <leptonica/allheaders.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A grey page as plain bytes, top row first. */
typedef struct {
    int width, height;
    unsigned char* grey;
} Page;

/* Otsu's two classes must lie this many grey levels apart to be ink and
 * paper; a page without that contrast has no ink. */
static const double kLeastContrast = 48;
/* The skew search: Leptonica's own reductions and steps, a sweep to 15
 * degrees. */
static const l_int32 kSweepReduction = 4;
static const l_int32 kSearchReduction = 2;
static const l_float32 kSweepRange = 15.0f;
static const l_float32 kSweepStep = 1.0f;
static const l_float32 kMinimumStep = 0.01f;
/* Two pages are the same where no grey level differs by more than this (a
 * JPEG read by two decoders) in more than kSameShare of the pixels. */
static const int kSameLevels = 8;
static const double kSameShare = 0.001;

static int ReadPage(const char* path, Page* page) {
    PIX* pix = pixRead(path);
    PIX* grey = pix != NULL ? pixConvertTo8(pix, 0) : NULL;
    pixDestroy(&pix);
    if (grey == NULL) {
        fprintf(stderr, "lumivo_page_measure: cannot read %s\n", path);
        return 0;
    }
    PIX* plain = pixGetColormap(grey) != NULL ? pixRemoveColormap(grey, REMOVE_CMAP_TO_GRAYSCALE)
                                              : pixClone(grey);
    pixDestroy(&grey);
    page->width = (int)pixGetWidth(plain);
    page->height = (int)pixGetHeight(plain);
    page->grey = malloc((size_t)page->width * (size_t)page->height);
    if (page->grey == NULL) {
        pixDestroy(&plain);
        return 0;
    }
    l_uint32* data = pixGetData(plain);
    l_int32 wpl = pixGetWpl(plain);
    for (int y = 0; y < page->height; ++y) {
        l_uint32* line = data + (size_t)y * (size_t)wpl;
        for (int x = 0; x < page->width; ++x)
            page->grey[(size_t)y * page->width + x] = (unsigned char)GET_DATA_BYTE(line, x);
    }
    pixDestroy(&plain);
    return 1;
}

/* Otsu's threshold: the level t that best splits the histogram into [0, t)
 * and [t, 255]; 0 (no ink) when the two classes lie close together. */
static int OtsuThreshold(const Page* page) {
    double histogram[256] = {0};
    size_t count = (size_t)page->width * (size_t)page->height;
    for (size_t i = 0; i < count; ++i)
        histogram[page->grey[i]] += 1;
    double total = 0;
    for (int k = 0; k < 256; ++k)
        total += k * histogram[k];
    double below = 0, belowSum = 0, best = -1;
    int threshold = 0, split = 0;
    double contrast = 0;
    for (int t = 1; t < 256; ++t) {
        below += histogram[t - 1];
        belowSum += (t - 1) * histogram[t - 1];
        double above = (double)count - below;
        if (below == 0 || above == 0)
            continue;
        double meanBelow = belowSum / below, meanAbove = (total - belowSum) / above;
        double between = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            split = t;
            contrast = meanAbove - meanBelow;
        }
    }
    /* A page without two clear classes (blank, or noise) has no ink. */
    if (contrast >= kLeastContrast)
        threshold = split;
    return threshold;
}

/* Whether AFTER's pixels lie in BEFORE at (x, y): sampled first, then whole. */
static int MatchesAt(const Page* before, const Page* after, int x, int y) {
    static const int kSamples = 97;
    unsigned seed = 12345u;
    for (int k = 0; k < kSamples; ++k) {
        seed = seed * 1103515245u + 12345u;
        int ax = (int)((seed >> 8) % (unsigned)after->width);
        seed = seed * 1103515245u + 12345u;
        int ay = (int)((seed >> 8) % (unsigned)after->height);
        int d = after->grey[(size_t)ay * after->width + ax] -
                before->grey[(size_t)(y + ay) * before->width + x + ax];
        if (abs(d) > kSameLevels)
            return 0;
    }
    size_t off = 0, count = (size_t)after->width * (size_t)after->height;
    for (int ay = 0; ay < after->height; ++ay)
        for (int ax = 0; ax < after->width; ++ax) {
            int d = after->grey[(size_t)ay * after->width + ax] -
                    before->grey[(size_t)(y + ay) * before->width + x + ax];
            if (abs(d) > kSameLevels && ++off > kSameShare * (double)count)
                return 0;
        }
    return 1;
}

static int Same(const char* beforePath, const char* afterPath) {
    Page before, after;
    if (!ReadPage(beforePath, &before) || !ReadPage(afterPath, &after))
        return 2;
    int same = before.width == after.width && before.height == after.height &&
               MatchesAt(&before, &after, 0, 0);
    printf("%d\n", same);
    free(before.grey);
    free(after.grey);
    return 0;
}

static int Skew(const char* path) {
    Page page;
    if (!ReadPage(path, &page))
        return 2;
    int threshold = OtsuThreshold(&page);
    PIX* binary = pixCreate(page.width, page.height, 1);
    if (binary == NULL)
        return 2;
    l_uint32* data = pixGetData(binary);
    l_int32 wpl = pixGetWpl(binary);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.grey[(size_t)y * page.width + x] < threshold)
                SET_DATA_BIT(data + (size_t)y * (size_t)wpl, x);
    l_float32 angle = 0, confidence = 0;
    int found =
        pixFindSkewSweepAndSearch(binary, &angle, &confidence, kSweepReduction, kSearchReduction,
                                  kSweepRange, kSweepStep, kMinimumStep) == 0;
    pixDestroy(&binary);
    free(page.grey);
    if (found && confidence > 0)
        printf("%.3f %.2f\n", -angle, confidence); /* its angle turns the page straight */
    else
        printf("nan 0\n");
    return 0;
}

static int Paper(const char* path) {
    Page page;
    if (!ReadPage(path, &page))
        return 2;
    int threshold = OtsuThreshold(&page);
    size_t histogram[256] = {0}, count = (size_t)page.width * (size_t)page.height, above = 0;
    for (size_t i = 0; i < count; ++i)
        histogram[page.grey[i]]++;
    for (int k = threshold; k < 256; ++k)
        above += histogram[k];
    int median = 255;
    for (size_t seen = 0, k = (size_t)threshold; k < 256; ++k) {
        seen += histogram[k];
        if (seen * 2 >= above) {
            median = (int)k;
            break;
        }
    }
    printf("%d %d %.4f\n", threshold, median, (double)histogram[255] / (double)count);
    free(page.grey);
    return 0;
}

int main(int argc, char** argv) {
    setLeptDebugOK(0);
    setMsgSeverity(L_SEVERITY_ERROR);
    if (argc == 3 && strcmp(argv[1], "skew") == 0)
        return Skew(argv[2]);
    if (argc == 3 && strcmp(argv[1], "paper") == 0)
        return Paper(argv[2]);
    if (argc == 4 && strcmp(argv[1], "same") == 0)
        return Same(argv[2], argv[3]);
    fprintf(stderr, "usage: lumivo_page_measure skew FILE | paper FILE | same BEFORE AFTER\n");
    return 2;
}
