// The operations' fast paths, which work on images in memory, against the
// plain row-by-row paths, which serve images in their temporary files: the
// same generated pages at many sizes, both depths, both storage states; and
// the passes that run in row bands on several threads against one thread.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "memory/buffer_registry.h"
#ifndef _WIN32
#include "platform/allocation_faults.h"
#endif
#include "ops/auto_density.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/descreen.h"
#include "ops/replacement_image.h"
#include "ops/rotate_image.h"
#include "ops/unsharp_mask.h"
#include "band_threads.h"
#include "page_test_images.h"
#include "sample_image.h"
#include "test_support.h"

namespace {

void NoProgress(LONG) {}

struct Size {
    int width, height;
};

// Every width from 1 to 40 with heights that vary with it, and a few pages.
std::vector<Size> Sizes() {
    std::vector<Size> sizes;
    for (int w = 1; w <= 40; ++w)
        sizes.push_back({w, 1 + (w * 7) % 23});
    sizes.push_back({3, 1});
    sizes.push_back({1, 6});
    sizes.push_back({517, 211});
    sizes.push_back({1003, 67});
    return sizes;
}

// A generated image of noisy bytes, moved to its temporary file if asked.
DibImage* Sample(ImageType type, Size size, unsigned seed, bool swapped, LONG xppm = 11811) {
    size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) *
               static_cast<size_t>(BytesPerPixel(type));
    SampleBytes bytes = NoisyBytes(n, seed);
    // Every third sample is black and white only, which drives the filters
    // to their limits.
    if (seed % 3 == 0)
        for (BYTE& b : bytes)
            b = b > 128 ? 255 : 0;
    DibImage* image = ImageFromBytes(type, size.width, size.height, bytes, xppm);
    if (swapped) {
        EXPECT_TRUE(SwapOut(&image->Storage()));
    }
    return image;
}

struct Outcome {
    int result;
    LONG width, height;
    std::vector<BYTE> rows;
    std::vector<LONG> percents;
    bool operator==(const Outcome& o) const {
        return result == o.result && width == o.width && height == o.height && rows == o.rows &&
               percents == o.percents;
    }
};

// Runs an operation on a sample in the given state and records the outcome.
template <typename Op>
Outcome Run(ImageType type, Size size, unsigned seed, bool swapped, LONG xppm, Op op) {
    DibImage* image = Sample(type, size, seed, swapped, xppm);
    RecordedPercents().clear();
    Outcome out;
    out.result = op(image);
    out.width = image->Width();
    out.height = image->Height();
    out.rows = ImageRows(image);
    out.percents = RecordedPercents();
    delete image;
    return out;
}

// The operation on every size and both depths, in memory and swapped out.
template <typename Op> void ExpectSameInBothStates(const char* name, Op op, LONG xppm = 11811) {
    unsigned seed = 1;
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (const Size& size : Sizes()) {
            ++seed;
            Outcome fast = Run(type, size, seed, false, xppm, op);
            Outcome plain = Run(type, size, seed, true, xppm, op);
            ASSERT_TRUE(fast == plain)
                << name << " type " << type << " " << size.width << " x " << size.height;
        }
}

// The operation on every size and both depths, in memory, on 2, 3 and 7
// threads against one: the same bytes and the same progress values.
template <typename Op> void ExpectSameOnEveryThreadCount(const char* name, Op op) {
    unsigned seed = 900;
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (const Size& size : Sizes()) {
            ++seed;
            Outcome one = Run(type, size, seed, false, 11811, op);
            for (int threads : kBandThreadCounts) {
                BandThreads bands(threads);
                Outcome many = Run(type, size, seed, false, 11811, op);
                ASSERT_TRUE(many == one) << name << " on " << threads << " threads, type " << type
                                         << " " << size.width << " x " << size.height;
            }
        }
}

TEST(FastPaths, DescreenInMemoryMatchesThePlainSweeps) {
    // 300 dpi, none given (300), 72 and 600 dpi: tables with and without a floor.
    for (LONG xppm : {11811, 0, 2835, 23622})
        ExpectSameInBothStates(
            "descreen", [](DibImage*& image) { return Descreen(image, RecordPercent); }, xppm);
}

TEST(FastPaths, UnsharpMaskInMemoryMatchesTheTemporaryFile) {
    for (int amount : {0, 75, 200, -90, 149, 400 * 256 + 7}) {
        int report = amount == 75 ? 0 : 1;
        ExpectSameInBothStates("unsharp", [amount, report](DibImage*& image) {
            return UnsharpMask(image, amount, RecordPercent, report);
        });
    }
}

TEST(FastPaths, AutoDensityInMemoryMatchesThePlainPasses) {
    ExpectSameInBothStates("autodensity",
                           [](DibImage*& image) { return AutoDensity(image, RecordPercent); });
}

// Crop and deskew on generated pages: the page mask reads the image where it
// lies, the crop copies spans straight across, the deskew turns in place.
TEST(FastPaths, CropAndDeskewInMemoryMatchTheRowByRowWay) {
    for (int bits : {8, 24})
        for (double angle : {-6.0, -1.5, 0.0, 2.5, 9.0})
            for (int width : {97, 240}) {
                PageLayout layout;
                layout.width = width;
                layout.height = width * 4 / 3;
                layout.bits = bits;
                layout.angle = angle;
                Outcome results[2][2];
                for (bool swapped : {false, true}) {
                    for (int op = 0; op < 2; ++op) {
                        DibImage* image = MakePageImage(layout);
                        if (swapped) {
                            ASSERT_TRUE(SwapOut(&image->Storage()));
                        }
                        Outcome& out = results[swapped][op];
                        out.result = op == 0 ? CropImage(image, NoProgress)
                                             : RotateImage(image, MeasureSkew(image), NoProgress);
                        out.width = image->Width();
                        out.height = image->Height();
                        out.rows = ImageRows(image);
                        delete image;
                    }
                }
                EXPECT_EQ(results[0][0].result, 1);
                EXPECT_TRUE(results[0][0] == results[1][0]) << "crop " << width << " " << angle;
                EXPECT_TRUE(results[0][1] == results[1][1]) << "deskew " << width << " " << angle;
            }
}

const double kAngles[] = {-15.0, -9.3, -2.5, -1.0, 1.0, 1.7, 4.0, 15.0, 90.0, -45.0};

TEST(FastPaths, RotationInMemoryMatchesTheCachedPass) {
    for (double angle : {-15.0, -2.5, 1.0, 15.0})
        ExpectSameInBothStates("rotate", [angle](DibImage*& image) {
            return RotateImage(image, angle, RecordPercent);
        });
}

TEST(FastPaths, AutoDensityOnThreadsMatchesOneThread) {
    ExpectSameOnEveryThreadCount(
        "autodensity", [](DibImage*& image) { return AutoDensity(image, RecordPercent); });
}

TEST(FastPaths, DescreenOnThreadsMatchesOneThread) {
    ExpectSameOnEveryThreadCount("descreen",
                                 [](DibImage*& image) { return Descreen(image, RecordPercent); });
}

TEST(FastPaths, UnsharpMaskOnThreadsMatchesOneThread) {
    // With and without progress.
    for (int amount : {200, -90})
        ExpectSameOnEveryThreadCount("unsharp", [amount](DibImage*& image) {
            return UnsharpMask(image, amount, RecordPercent, amount > 0 ? 1 : 0);
        });
}

TEST(FastPaths, RotationOnThreadsMatchesOneThread) {
    for (double angle : {-15.0, 2.5})
        ExpectSameOnEveryThreadCount("rotate", [angle](DibImage*& image) {
            return RotateImage(image, angle, RecordPercent);
        });
}

// The page mask (grey rows, convolution) and the deskew's turn on threads.
TEST(FastPaths, CropAndDeskewOnThreadsMatchOneThread) {
    ExpectSameOnEveryThreadCount("crop",
                                 [](DibImage*& image) { return CropImage(image, RecordPercent); });
    for (int bits : {8, 24})
        for (double angle : {-6.0, 2.5}) {
            PageLayout layout;
            layout.width = 240;
            layout.height = 320;
            layout.bits = bits;
            layout.angle = angle;
            std::vector<BYTE> one;
            for (int threads : {1, 2, 3, 7}) {
                BandThreads bands(threads);
                DibImage* image = MakePageImage(layout);
                ASSERT_EQ(CropImage(image, NoProgress), 1);
                ASSERT_EQ(RotateImage(image, MeasureSkew(image), NoProgress), 1);
                std::vector<BYTE> rows = ImageRows(image);
                delete image;
                if (threads == 1)
                    one = rows;
                else
                    ASSERT_EQ(rows, one) << bits << " bits at " << angle << " on " << threads;
            }
        }
}

// The in-memory pass against the cached pass on the same source in memory,
// with the target in memory and in its temporary file.
TEST(FastPaths, RotationPassesAgreeForEveryTargetState) {
    unsigned seed = 500;
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (const Size& size : Sizes())
            for (double angle : kAngles) {
                std::unique_ptr<DibImage> source(Sample(type, size, ++seed, false));
                DibImage* turned = source.get();
                ASSERT_EQ(RotateImage(turned, angle, NoProgress), 1);
                std::unique_ptr<DibImage> reference(turned);
                source.release();
                // RotateImage destroyed the source: make it again.
                source.reset(Sample(type, size, seed, false));
                int bits = source->BitCount();
                // A target in its temporary file takes rows through WriteRow.
                for (bool swapTarget : {false, size.width % 8 == 3}) {
                    std::unique_ptr<DibImage> plain(MakeReplacementImage(
                        source.get(), reference->Width(), reference->Height()));
                    std::unique_ptr<DibImage> fast(MakeReplacementImage(
                        source.get(), reference->Width(), reference->Height()));
                    if (swapTarget) {
                        ASSERT_TRUE(SwapOut(&plain->Storage()));
                        ASSERT_TRUE(SwapOut(&fast->Storage()));
                    }
                    ASSERT_EQ(RotatePassPlain(source.get(), plain.get(), angle, NoProgress, bits),
                              1);
                    ASSERT_EQ(RotatePassInMemory(source.get(), fast.get(), angle, NoProgress, bits),
                              1);
                    ASSERT_EQ(ImageRows(fast.get()), ImageRows(plain.get()))
                        << size.width << " x " << size.height << " at " << angle;
                    ASSERT_EQ(ImageRows(fast.get()), ImageRows(reference.get()));
                }
            }
}

#ifndef _WIN32
// The plain pass over a source in its temporary file, with its window of
// source rows and, when the window's memory is refused, with the pair of rows.
TEST(FastPaths, RotationOfAFileSourceMatchesWithoutItsWindow) {
    unsigned seed = 800;
    int windowsRefused = 0;
    int runs = 0;
    for (ImageType type : {IT_GRAY256, IT_RGB24})
        for (const Size& size : Sizes())
            for (double angle : kAngles) {
                std::unique_ptr<DibImage> source(Sample(type, size, ++seed, true));
                LONG newWidth = size.width + size.height;
                std::vector<BYTE> results[2];
                for (int refused = 0; refused < 2; ++refused) {
                    std::unique_ptr<DibImage> target(
                        MakeReplacementImage(source.get(), newWidth, newWidth));
                    // The row cache, the row buffer, then the window.
                    if (refused == 1)
                        FailGlobalAllocFrom(3, false);
                    ASSERT_EQ(RotatePassPlain(source.get(), target.get(), angle, NoProgress,
                                              source->BitCount()),
                              1);
                    if (refused == 1) {
                        windowsRefused += static_cast<int>(GlobalAllocFaultsTaken());
                        ClearGlobalAllocFaults();
                    }
                    results[refused] = ImageRows(target.get());
                }
                ASSERT_EQ(results[0], results[1])
                    << size.width << " x " << size.height << " at " << angle;
                ++runs;
            }
    // Only sources of a row or two have no window to refuse.
    EXPECT_GT(windowsRefused, runs * 3 / 4);
}
#endif

} // namespace
