// In-process figures of every operation and of both entry points on generated
// pages, each beside the memory floor: one memcpy of the same page's bytes,
// measured in the same run. The counter x_memcpy is the figure divided by
// that floor. Each figure but the floor is taken on one thread and on
// several (row bands; --threads N, default the cores up to 8), in a column
// of its own.
//   lumivo_ops_bench [--large] [--threads N] [Google Benchmark flags]
// Pages: A4 at 300 dpi (2480 x 3508) in colour and grey, US letter at
// 150 dpi (1275 x 1650) in colour; with --large also a 400 MB colour page
// (11600 x 11600), through the pipeline entry point only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/operation_id.h"
#include "api/settings_file.h"
#include "api/working_copy.h"
#include "host/page_road.h"
#include "image/dib_image.h"
#include "lumivo.h"
#include "ops/auto_density.h"
#include "ops/deskew/content_skew.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/page_extremes.h"
#include "ops/deskew/page_mask.h"
#include "ops/deskew/skew_measure.h"
#include "ops/descreen.h"
#include "ops/ink_beyond_rect.h"
#include "ops/rotate_image.h"
#include "ops/row_bands.h"
#include "ops/unsharp_mask.h"
#include "page_generator.h"
#include "platform/memory_budget.h"

namespace {

using Clock = std::chrono::steady_clock;

void NoProgress(LONG) {}

// The second thread count each figure is taken on.
int bandThreads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));

// Sets the row bands' threads for a figure and names them in its column.
void UseThreads(benchmark::State& state) {
    SetRowBandThreads(static_cast<int>(state.range(0)));
    state.counters["threads"] = static_cast<double>(RowBandThreads());
}

struct Page {
    std::string name;
    PageLayout layout;
    std::vector<uint8_t> rows; // top row first, unpadded
    double memcpySeconds = 0;  // the floor, from this page's memcpy figure
};

PageLayout Layout(int width, int height, int bits, double angle) {
    PageLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    layout.angle = angle;
    return layout;
}

std::vector<Page>& Pages() {
    static std::vector<Page> pages;
    return pages;
}

ImageType TypeOf(const Page& page) {
    return page.layout.bits == 24 ? IT_RGB24 : IT_GRAY256;
}

size_t RowBytes(const Page& page) {
    return static_cast<size_t>(page.layout.width) * static_cast<size_t>(page.layout.bits / 8);
}

size_t Stride(const Page& page) {
    return (RowBytes(page) + 3) / 4 * 4;
}

size_t DibBytes(const Page& page) {
    size_t colours = page.layout.bits == 8 ? 256 : 0;
    return 40 + 4 * colours + Stride(page) * static_cast<size_t>(page.layout.height);
}

// A new image holding the page, in memory.
DibImage* MakeImage(const Page& page) {
    DibImage* image = new DibImage;
    image->Create(TypeOf(page), page.layout.width, page.layout.height, 0, nullptr, 11811, 11811,
                  kStorageMemoryThenFile);
    size_t rowBytes = RowBytes(page);
    for (int y = 0; y < page.layout.height; ++y)
        image->WriteRow(y, page.rows.data() + static_cast<size_t>(y) * rowBytes);
    return image;
}

// The page as a host hands it over: a packed DIB in a movable global block;
// room: with the bytes the page readers leave for the working copy.
HGLOBAL MakeDib(const Page& page, bool room = false) {
    HGLOBAL block =
        GlobalAlloc(GMEM_MOVEABLE, DibBytes(page) + (room ? RoomForWorkingCopy(40) : 0));
    BYTE* p = static_cast<BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = page.layout.width;
    header.biHeight = page.layout.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(page.layout.bits);
    header.biSizeImage = static_cast<DWORD>(Stride(page) * page.layout.height);
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    header.biClrUsed = page.layout.bits == 8 ? 256 : 0;
    std::memcpy(p, &header, sizeof header);
    BYTE* q = p + 40;
    for (DWORD i = 0; i < header.biClrUsed; ++i, q += 4)
        q[0] = q[1] = q[2] = static_cast<BYTE>(i), q[3] = 0;
    size_t rowBytes = RowBytes(page);
    for (int y = 0; y < page.layout.height; ++y)
        std::memcpy(q + static_cast<size_t>(page.layout.height - 1 - y) * Stride(page),
                    page.rows.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
    GlobalUnlock(block);
    return block;
}

// The best of several copies of the page's bytes between two buffers whose
// pages are already mapped: the floor until the page's memcpy figure is in.
double MeasureMemcpy(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    double best = 1e9;
    for (int i = 0; i < 15; ++i) {
        auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Times op on a fresh image of the page each iteration; the copy is not timed.
template <typename Op> void TimeOnImage(benchmark::State& state, const Page& page, Op op) {
    UseThreads(state);
    double total = 0;
    for (auto _ : state) {
        DibImage* image = MakeImage(page);
        auto start = Clock::now();
        int result = op(image);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(result);
        delete image;
    }
    state.counters["x_memcpy"] =
        total / static_cast<double>(state.iterations()) / page.memcpySeconds;
}

// Times an analysis that leaves the image as it is, on one image of the page
// made before the first iteration.
template <typename Op> void TimeAnalysis(benchmark::State& state, const Page& page, Op op) {
    UseThreads(state);
    std::unique_ptr<DibImage> image(MakeImage(page));
    auto prepared = op.Prepare(image.get());
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto result = op.Run(image.get(), prepared);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(result);
    }
    state.counters["x_memcpy"] =
        total / static_cast<double>(state.iterations()) / page.memcpySeconds;
}

// Crop's ink check on the rectangle of the page mask, as Crop gives it.
struct InkCheck {
    RECT Prepare(DibImage* image) const {
        GlobalBlock block;
        BYTE* mask = AllocPageMask(block, image);
        if (mask == nullptr || !BuildPageMask(image, mask, nullptr))
            return {0, 0, image->Width() - 1, image->Height() - 1};
        return FindPageExtremes(mask, image->Width(), image->Height()).bounds;
    }
    LONG Run(DibImage* image, const RECT& bounds) const {
        RECT rect = bounds;
        return WidenToInk(image, rect) ? rect.right - rect.left : -1;
    }
};

// Deskew's content skew measurement.
struct ContentSkewMeasure {
    int Prepare(DibImage*) const { return 0; }
    double Run(DibImage* image, int) const { return MeasureContentSkew(image).angle; }
};

// Times an entry point on a fresh host block each iteration; handedOver: the
// entry takes the block (frees it or hands it out as the result). The
// counter peak_x_page is the most global memory held at once in a call, the
// page's block included, over the page's bytes.
template <typename Entry>
void TimeEntry(benchmark::State& state, const Page& page, Entry entry, bool handedOver = false) {
    UseThreads(state);
    double total = 0;
    unsigned long long peak = 0;
    for (auto _ : state) {
        HGLOBAL dib = MakeDib(page, handedOver);
        const unsigned long long before = GlobalMemoryInUse() - GlobalSize(dib);
        ResetGlobalMemoryPeak();
        auto start = Clock::now();
        HGLOBAL result = entry(dib);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        peak = std::max(peak, GlobalMemoryPeak() - before);
        if (result != nullptr)
            GlobalFree(result);
        if (!handedOver)
            GlobalFree(dib);
    }
    state.counters["x_memcpy"] =
        total / static_cast<double>(state.iterations()) / page.memcpySeconds;
    state.counters["peak_x_page"] = static_cast<double>(peak) / static_cast<double>(DibBytes(page));
}

void SelectPipeline() {
    std::string path = SettingsPath();
    const int ids[] = {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN};
    if (!path.empty())
        WriteSelection(path.c_str(), ids, 4);
}

void Register(Page& page, bool operations) {
    Page* p = &page;
    auto add = [&](const char* what, auto fn) {
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark((page.name + "/" + what).c_str(), fn)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->ArgName("threads")
                ->Arg(1);
        if (bandThreads > 1)
            b->Arg(bandThreads);
    };
    benchmark::RegisterBenchmark(
        (page.name + "/memcpy").c_str(),
        [p](benchmark::State& state) {
            std::vector<uint8_t> from(DibBytes(*p), 1), to(DibBytes(*p), 2);
            double total = 0;
            for (auto _ : state) {
                auto start = Clock::now();
                std::memcpy(to.data(), from.data(), from.size());
                benchmark::DoNotOptimize(to.data());
                double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                state.SetIterationTime(seconds);
                total += seconds;
            }
            // The floor of the figures that follow for this page.
            p->memcpySeconds = total / static_cast<double>(state.iterations());
            state.counters["x_memcpy"] = 1.0;
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (operations) {
        add("autodensity", [p](benchmark::State& state) {
            TimeOnImage(state, *p, [](DibImage*& image) { return AutoDensity(image, NoProgress); });
        });
        add("pagemask", [p](benchmark::State& state) {
            TimeOnImage(state, *p, [](DibImage*& image) {
                GlobalBlock block;
                BYTE* mask = AllocPageMask(block, image);
                return mask != nullptr ? BuildPageMask(image, mask, nullptr) : 0;
            });
        });
        add("crop", [p](benchmark::State& state) {
            TimeOnImage(state, *p, [](DibImage*& image) { return CropImage(image, NoProgress); });
        });
        add("inkcheck", [p](benchmark::State& state) { TimeAnalysis(state, *p, InkCheck()); });
        add("contentskew",
            [p](benchmark::State& state) { TimeAnalysis(state, *p, ContentSkewMeasure()); });
        add("deskew", [p](benchmark::State& state) {
            TimeOnImage(state, *p, [](DibImage*& image) {
                return RotateImage(image, MeasureSkew(image), NoProgress);
            });
        });
        add("rotate2.5", [p](benchmark::State& state) {
            TimeOnImage(state, *p,
                        [](DibImage*& image) { return RotateImage(image, 2.5, NoProgress); });
        });
        add("descreen", [p](benchmark::State& state) {
            TimeOnImage(state, *p, [](DibImage*& image) { return Descreen(image, NoProgress); });
        });
        add("unsharp200", [p](benchmark::State& state) {
            TimeOnImage(state, *p,
                        [](DibImage*& image) { return UnsharpMask(image, 200, NoProgress, 1); });
        });
        add("entry_unsharp", [p](benchmark::State& state) {
            TimeEntry(state, *p, [](HGLOBAL dib) { return LumivoUnsharpMask(dib, 0, 0, nullptr); });
        });
    }
    add("entry_pipeline", [p](benchmark::State& state) {
        SelectPipeline();
        TimeEntry(state, *p, [](HGLOBAL dib) { return Lumivo(dib, 0, 0, nullptr); });
    });
    // The same operations on the hosts' road, the block handed over as the
    // command line and Python hand over the pages they read.
    add("host_pipeline", [p](benchmark::State& state) {
        TimeEntry(
            state, *p,
            [](HGLOBAL dib) {
                PageRequest request;
                request.kind = PageRequest::Operations;
                request.ids = {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN};
                return RunPage(dib, request, PageBlock::HandedOver).result;
            },
            true);
    });
}

} // namespace

int main(int argc, char** argv) {
    bool large = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0)
            large = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            bandThreads = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    struct PageChoice {
        const char* name;
        PageLayout layout;
        bool operations;
    };
    std::vector<PageChoice> choices = {
        {"a4_colour", Layout(2480, 3508, 24, 2.5), true},
        {"a4_grey", Layout(2480, 3508, 8, 2.5), true},
        {"letter150_colour", Layout(1275, 1650, 24, 2.5), true},
    };
    if (large)
        choices.push_back({"page400MB_colour", Layout(11600, 11600, 24, 2.0), false});
    Pages().reserve(choices.size());
    for (const PageChoice& choice : choices) {
        Page page;
        page.name = choice.name;
        page.layout = choice.layout;
        page.rows = RenderPage(choice.layout);
        page.memcpySeconds = MeasureMemcpy(DibBytes(page));
        Pages().push_back(std::move(page));
    }
    for (size_t i = 0; i < choices.size(); ++i)
        Register(Pages()[i], choices[i].operations);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
