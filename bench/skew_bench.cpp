// Accuracy and time of the skew measurements, on generated A4 pages the tests
// do not use (their own seeds and angles), beside the peer's skew search when
// it was found at build time:
//   lumivo_skew_bench [PAGES]      PAGES per set, 8 when not given
// Sets: text pages at 150 and 300 dpi, grey and colour, under a white lid
// (content measurement against the truth); every kind of page (white and
// dark surround, straight, blank, photo only, white lid beyond 15 degrees)
// through Deskew, counting pages turned the wrong way or too far; and
// Trim Edges after Deskew on dark-surround pages against the paper's size.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ops/deskew/content_skew.h"
#include "ops/deskew/deskew_image.h"
#include "ops/trim_edges.h"
#include "page_generator.h"
#ifdef LUMIVO_HAVE_PEER
#include "leptonica_skew.h"
#endif

namespace {

void IgnoreProgress(LONG) {}

struct Lcg {
    uint32_t state;
    double Unit() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

PageLayout A4(int dpi, int bits, int surround, double angle, unsigned seed) {
    PageLayout layout;
    layout.width = static_cast<int>(8.27 * dpi);
    layout.height = static_cast<int>(11.69 * dpi);
    // Small enough to lie whole inside the image at 10 degrees.
    layout.pageWidth = static_cast<int>(layout.width * 0.78);
    layout.pageHeight = static_cast<int>(layout.height * 0.78);
    layout.textScale = dpi / 100.0;
    layout.margin = dpi / 2;
    layout.rules = 2;
    layout.bits = bits;
    layout.surroundLevel = surround;
    layout.angle = angle;
    layout.seed = seed;
    layout.samples = 2;
    return layout;
}

DibImage* Render(const PageLayout& layout, std::vector<uint8_t>* grey = nullptr) {
    std::vector<uint8_t> pixels = RenderPage(layout);
    DibImage* image = new DibImage;
    image->Create(layout.bits == 24 ? IT_RGB24 : IT_GRAY256, layout.width, layout.height, 0,
                  nullptr, 11811, 11811, kStorageMemoryThenFile);
    size_t rowBytes = static_cast<size_t>(layout.width) * (layout.bits / 8);
    for (int y = 0; y < layout.height; ++y)
        image->WriteRow(y, pixels.data() + y * rowBytes);
    if (grey != nullptr) {
        grey->resize(static_cast<size_t>(layout.width) * layout.height);
        for (size_t i = 0; i < grey->size(); ++i)
            (*grey)[i] = layout.bits == 24 ? pixels[3 * i + 1] : pixels[i];
    }
    return image;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Errors {
    double sum = 0, worst = 0, seconds = 0;
    int count = 0;
    void Add(double error, double s) {
        sum += std::fabs(error);
        worst = std::fmax(worst, std::fabs(error));
        seconds += s;
        ++count;
    }
    void Print(const char* what) const {
        std::printf("  %-8s mean error %.4f, worst %.4f degrees, %.1f ms a page\n", what,
                    sum / count, worst, 1000 * seconds / count);
    }
};

void TextPages(int pages) {
    std::printf("content measurement, text pages under a white lid, angles in [-10, 10]:\n");
    for (int dpi : {150, 300})
        for (int bits : {8, 24}) {
            Lcg random{static_cast<uint32_t>(9000 + dpi + bits)};
            Errors ours, peer;
            for (int i = 0; i < pages; ++i) {
                double angle = -10 + 20 * random.Unit();
                PageLayout layout = A4(dpi, bits, 232, angle, 500u + i);
                std::vector<uint8_t> grey;
                std::unique_ptr<DibImage> image(Render(layout, &grey));
                auto start = std::chrono::steady_clock::now();
                ContentSkew skew = MeasureContentSkew(image.get());
                ours.Add(skew.angle - angle, Seconds(start));
#ifdef LUMIVO_HAVE_PEER
                double peerAngle = 0, confidence = 0, seconds = 0;
                if (PeerSkew(grey.data(), layout.width, layout.height, &peerAngle, &confidence,
                             &seconds))
                    peer.Add(peerAngle - angle, seconds);
#endif
            }
            std::printf(" %d dpi, %s:\n", dpi, bits == 8 ? "grey" : "colour");
            ours.Print("lumivo");
            if (peer.count > 0)
                peer.Print("peer");
        }
}

void EveryKind(int pages) {
    std::printf("guarded Deskew's choice on every kind of page (150 dpi):\n");
    enum Kind { WhiteText, DarkText, Straight, Blank, Photo, FarWhiteText, Kinds };
    const char* names[Kinds] = {"white lid", "dark surround", "straight",
                                "blank",     "photo only",    "white lid 15-40"};
    for (int kind = 0; kind < Kinds; ++kind) {
        Lcg random{static_cast<uint32_t>(77 + kind)};
        int wrong = 0, turned = 0;
        double worstExcess = -1e9;
        for (int i = 0; i < pages; ++i) {
            double angle = kind == Straight ? 0.0 : -10 + 20 * random.Unit();
            if (kind == FarWhiteText)
                angle = (i % 2 ? 1 : -1) * (15 + 25 * random.Unit());
            PageLayout layout =
                A4(150, i % 2 ? 24 : 8, kind == DarkText ? 40 : 232, angle, 700u + i);
            if (kind == FarWhiteText)
                layout.pageWidth = layout.pageHeight = layout.width * 3 / 5;
            if (kind == Blank)
                layout.text = false, layout.rules = 0;
            if (kind == Photo) {
                layout.text = false;
                layout.rules = 0;
                layout.pageWidth = 3 * layout.width;
                layout.pageHeight = 3 * layout.height;
                layout.photoRight = layout.photoBottom = 1;
            }
            DibImage* image = Render(layout);
            DeskewReport report;
            DeskewImage(image, false, IgnoreProgress, DeskewOptions(), &report);
            delete image;
            // A photo only page has no skew of its own to straighten: any
            // turn is too far.
            double turn = report.turned;
            double own = kind == Photo ? 0.0 : angle;
            if (turn != 0.0) {
                ++turned;
                if ((turn > 0) != (own > 0))
                    ++wrong;
                worstExcess = std::fmax(worstExcess, std::fabs(turn) - std::fabs(own));
            }
        }
        std::printf("  %-15s %d of %d turned, %d the wrong way", names[kind], turned, pages, wrong);
        if (turned > 0)
            std::printf(", worst turn beyond the page's own skew %+.3f degrees", worstExcess);
        std::printf("\n");
    }
}

// Whether the outermost rows and columns hold no surround and no fill: no
// pixel less than three quarters paper (the generator's paper is 232, its dark
// surround 40, and the page's margins hold no ink) and none pure white.
bool FramedByPaper(DibImage* image) {
    LONG w = image->Width();
    LONG h = image->Height();
    std::vector<BYTE> row(image->RowByteCount());
    DWORD bytes = image->BytesPerPixel();
    const int darkest = 232 - (232 - 40) / 4;
    for (LONG y = 0; y < h; ++y) {
        image->ReadRow(y, row.data());
        for (LONG x = 0; x < w; ++x) {
            if (y != 0 && y != h - 1 && x != 0 && x != w - 1)
                continue;
            const BYTE* pixel = &row[x * bytes];
            BYTE green = pixel[bytes == 3 ? 1 : 0];
            bool white = pixel[0] == 255 && pixel[bytes - 1] == 255 && green == 255;
            if (green < darkest || white)
                return false;
        }
    }
    return true;
}

void TrimAfterDeskew(int pages) {
    std::printf(
        "Trim Edges after Deskew, dark surround, 150 dpi, 1 to 10 degrees (paper %d x %d):\n",
        A4(150, 8, 40, 0, 0).pageWidth, A4(150, 8, 40, 0, 0).pageHeight);
    Lcg random{4242};
    int worst = 0, unclean = 0, trimmed = 0;
    for (int i = 0; i < pages; ++i) {
        // At least a degree: Deskew leaves smaller angles alone, and then no
        // upright rectangle runs along the paper's edges.
        double angle = (i % 2 ? 1 : -1) * (1 + 9 * random.Unit());
        PageLayout layout = A4(150, 24, 40, angle, 900u + i);
        DibImage* image = Render(layout);
        DeskewImage(image, false, IgnoreProgress);
        if (TrimEdges(image, kTrimToPaper, IgnoreProgress)) {
            int lost =
                std::max(layout.pageWidth - image->Width(), layout.pageHeight - image->Height());
            worst = std::max(worst, lost);
            ++trimmed;
            if (!FramedByPaper(image))
                ++unclean;
        }
        delete image;
    }
    std::printf("  %d of %d trimmed; at most %d pixels of the paper's width or height cut away\n"
                "  (both sides together); %d with surround or fill on their outermost lines\n",
                trimmed, pages, worst, unclean);
}

} // namespace

int main(int argc, char** argv) {
    int pages = argc > 1 ? std::atoi(argv[1]) : 8;
    if (pages < 1)
        pages = 1;
    TextPages(pages);
    EveryKind(pages);
    TrimAfterDeskew(pages);
    return 0;
}
