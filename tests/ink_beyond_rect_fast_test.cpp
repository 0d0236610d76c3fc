// The ink check's fast road, over rows in memory, against its plain road
// through ReadRow: the same answer and the same rectangle on generated
// pages, drawn pages and noisy bytes of many sizes, for the page mask's
// rectangle and for rectangles of every shape and place, on one thread and
// on several.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "band_threads.h"
#include "ops/deskew/page_extremes.h"
#include "ops/ink_beyond_rect.h"
#include "page_test_images.h"

namespace {

struct Page {
    std::string name;
    std::unique_ptr<DibImage> image;
};

PageLayout Layout(int width, int height, int bits, double angle) {
    PageLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    layout.angle = angle;
    layout.samples = 1;
    return layout;
}

// Letters of 40 on paper of 220 in (40, 40) to (150, 110), and beyond them
// specks of 2 x 3 pixels at 196, the darkest level that counts as ink for
// those two levels inside the rectangle of the letters, and at 197, which
// does not: at the ends of rows and in their middle. Above the letters
// specks with gaps between their pixels: two rows of three (ink) and, higher
// up, two rows of two (four pixels: too few for ink).
int DotsAtTheInkLevel(int x, int y) {
    if (InLetters(x, y, 40, 40, 150, 110))
        return 40;
    if ((y == 20 || y == 21) && x >= 60 && x <= 64 && x % 2 == 0)
        return 40;
    if ((y == 15 || y == 16) && (x == 100 || x == 102))
        return 40;
    struct Dot {
        int x, y, level;
    };
    const Dot dots[] = {{199, 60, 196}, {195, 130, 196}, {20, 140, 196},
                        {2, 125, 197},  {170, 20, 197},  {181, 90, 196}};
    for (const Dot& d : dots)
        if (x >= d.x && x < d.x + 2 && y >= d.y && y < d.y + 3)
            return d.level;
    return 220;
}

// The same levels in grey on blue, green and red alike.
DibImage* ColourOf(DibImage* grey) {
    const LONG w = grey->Width(), h = grey->Height();
    SampleBytes bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    std::vector<BYTE> row(static_cast<size_t>(w));
    for (LONG y = 0; y < h; ++y) {
        grey->ReadRow(y, row.data());
        for (LONG x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[(static_cast<size_t>(y) * w + x) * 3 + c] = row[static_cast<size_t>(x)];
    }
    delete grey;
    return ImageFromBytes(IT_RGB24, w, h, bytes);
}

std::vector<Page> Pages() {
    std::vector<Page> pages;
    auto add = [&](std::string name, DibImage* image) {
        pages.push_back({std::move(name), std::unique_ptr<DibImage>(image)});
    };
    for (int bits : {8, 24}) {
        const std::string depth = bits == 8 ? " grey" : " colour";
        add("turned page" + depth, MakePageImage(Layout(480, 600, bits, 2.5)));
        PageLayout lid = Layout(400, 520, bits, -1.5);
        lid.surroundLevel = lid.pageLevel;
        add("white lid" + depth, MakePageImage(lid));
        PageLayout photo = Layout(360, 460, bits, 4);
        photo.rules = 3;
        photo.photoLeft = 0.1, photo.photoTop = 0.5, photo.photoRight = 0.9,
        photo.photoBottom = 0.8;
        add("rules and a photo" + depth, MakePageImage(photo));
        PageLayout light = Layout(300, 380, bits, 3);
        light.inkLevel = 170, light.surroundLevel = 140;
        add("light print, pale surround" + depth, MakePageImage(light));
        PageLayout off = Layout(320, 300, bits, -11);
        off.pageWidth = 400, off.pageHeight = 540;
        add("corners off the image" + depth, MakePageImage(off));
        PageLayout blank = Layout(200, 240, bits, 1);
        blank.text = false;
        add("blank sheet" + depth, MakePageImage(blank));
    }
    add("photograph", MakeGreyImage(400, 300, PhotographLevel));
    add("letters and a fine rule", MakeGreyImage(240, 260, [](int x, int y) {
            if (InLetters(x, y, 0, 60, 200, 200))
                return 40;
            return x == 220 && y >= 60 && y <= 200 ? 60 : 230;
        }));
    for (int width : {203, 208}) {
        const std::string size = " " + std::to_string(width) + " wide";
        add("dots at the ink level" + size, MakeGreyImage(width, 160, DotsAtTheInkLevel));
        add("dots at the ink level, colour" + size,
            ColourOf(MakeGreyImage(width, 160, DotsAtTheInkLevel)));
    }
    add("one level", MakeGreyImage(90, 70, [](int, int) { return 200; }));
    add("dark frame", MakeGreyImage(130, 90, [](int x, int y) {
            return x < 3 || y < 2 || x > 125 || y > 86 ? 10 : (x * y) % 7 == 0 ? 90 : 220;
        }));
    // Noisy bytes, half of them black and white, at widths about the
    // vectors' and the blocks' sizes and a wide, low one.
    unsigned seed = 7;
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (int width : {1, 2, 5, 15, 16, 17, 33, 63, 64, 65, 129, 1003}) {
            const int height = width == 1003 ? 23 : 1 + (width * 7) % 41;
            SampleBytes bytes =
                NoisyBytes(static_cast<size_t>(width) * height * BytesPerPixel(type), ++seed);
            if (seed % 2 == 0)
                for (BYTE& b : bytes)
                    b = b > 128 ? 255 : 0;
            add("noise " + std::to_string(width) + " x " + std::to_string(height) +
                    (type == IT_RGB24 ? " colour" : " grey"),
                ImageFromBytes(type, width, height, bytes));
        }
    return pages;
}

// The mask's rectangle where the page has content, the whole image, single
// pixels at the corners and the middle, rectangles touching one, two or
// three sides, and rectangles drawn at random.
std::vector<RECT> Rectangles(DibImage* image) {
    const LONG w = image->Width(), h = image->Height();
    std::vector<RECT> rects = {{40, 40, 150, 110},
                               {0, 0, w - 1, h - 1},
                               {0, 0, 0, 0},
                               {w - 1, h - 1, w - 1, h - 1},
                               {w / 2, h / 2, w / 2, h / 2},
                               {0, h / 3, w / 2, h / 2},
                               {w / 4, 0, w - 1, h / 2},
                               {1, 1, w - 2, h - 2},
                               {0, 2, w - 1, h - 3},
                               {3, 0, w - 4, h - 1},
                               {w / 5, h / 5, w - 1 - w / 6, h - 1}};
    TestMask mask(w, h);
    if (BuildPageMask(image, mask.data(), nullptr) == 1) {
        PageExtremes extremes = FindPageExtremes(mask.data(), w, h);
        if (HasPageContent(extremes))
            rects.push_back(extremes.bounds);
    }
    unsigned state = static_cast<unsigned>(w * 31 + h);
    auto next = [&](LONG n) {
        state = state * 1103515245u + 12345u;
        return static_cast<LONG>((state >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < 12; ++i) {
        LONG x0 = next(w), x1 = next(w), y0 = next(h), y1 = next(h);
        rects.push_back(
            {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0});
    }
    std::vector<RECT> kept;
    for (RECT r : rects)
        if (r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right < w &&
            r.bottom < h)
            kept.push_back(r);
    return kept;
}

std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

void ExpectSameAsPlain(const char* threads) {
    for (Page& page : Pages()) {
        DibImage* image = page.image.get();
        ASSERT_TRUE(image->RowsInMemory()) << page.name;
        for (const RECT& given : Rectangles(image)) {
            RECT fast = given, plain = given;
            const bool fastResult = WidenToInk(image, fast);
            const bool plainResult = WidenToInkPlain(image, plain);
            ASSERT_EQ(fastResult, plainResult) << page.name << " " << Describe(given);
            EXPECT_TRUE(fast.left == plain.left && fast.top == plain.top &&
                        fast.right == plain.right && fast.bottom == plain.bottom)
                << page.name << ", " << threads << ": from " << Describe(given) << " fast "
                << Describe(fast) << ", plain " << Describe(plain);
        }
    }
}

} // namespace

TEST(InkBeyondRectFast, GivesThePlainRoadsRectangle) {
    ExpectSameAsPlain("one thread");
}

TEST(InkBeyondRectFast, TakesSpecksAtTheInkLevelAndNoneAbove) {
    for (bool colour : {false, true}) {
        DibImage* grey = MakeGreyImage(203, 160, DotsAtTheInkLevel);
        std::unique_ptr<DibImage> image(colour ? ColourOf(grey) : grey);
        RECT rect = {40, 40, 150, 110};
        ASSERT_TRUE(WidenToInk(image.get(), rect));
        EXPECT_EQ(Describe(rect), Describe({20, 20, 200, 142})) << (colour ? "colour" : "grey");
    }
}

TEST(InkBeyondRectFast, GivesThePlainRoadsRectangleOnSeveralThreads) {
    for (int threads : kBandThreadCounts) {
        BandThreads bands(threads);
        ExpectSameAsPlain((std::to_string(threads) + " threads").c_str());
    }
}
