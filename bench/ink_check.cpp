// The ink that Crop and Trim Edges keep, page by page:
//   lumivo_ink_check [--margin N] [--sides] [--write DIR] FILE...
// For each file's first page: its size, its ink (ink_measure.h), and for Crop,
// Trim Edges to the paper, Trim Edges after a Deskew in the same run (which
// tells it the turn's fill), Trim Edges in the recommended job (after
// autodensity,crop,deskew) and, with --margin, Trim Edges keeping N pixels
// about the ink, the rectangle kept (or "-" when the page was left as it
// was) and the share of the ink inside it; after a Deskew the ink is that of
// the page Trim Edges was given. A last line sums up the worst share of each.
// --sides adds the ink left outside on each side (left, top, right, bottom)
// in brackets. --write DIR writes each result as DIR/NAME.crop.png,
// NAME.trim.png, NAME.deskew-trim.png, NAME.job-trim.png and NAME.margin.png
// to look at, and NAME.ink.png, the ink as the measure sees it (ink black,
// surround grey, the rest white), with NAME.deskew-trim.ink.png and
// NAME.job-trim.ink.png that of the page Trim Edges was given there.
//   lumivo_ink_check cut BEFORE AFTER
// measures a cut made elsewhere (scripts/quality) by the same measure: AFTER
// is a rectangle cut out of BEFORE; prints "INK KEPT X Y W H", BEFORE's ink
// and the ink inside the rectangle where AFTER is found in BEFORE, or
// "INK - - - - -" where it is not.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "api/run_operations.h"
#include "api/run_report.h"
#include "image/dib_image.h"
#include "ink_measure.h"
#include "ops/deskew/crop_image.h"
#include "ops/grey_level.h"
#include "ops/rotation_fill.h"
#include "ops/trim_edges.h"
#include "pagefiles/page_reader.h"
#include "pagefiles/page_writer.h"

namespace {

void IgnoreProgress(LONG) {}

// The library's image of a page: 8-bit grey or 24-bit colour.
DibImage* ImageOfPage(const Page& page) {
    DibImage* image = new DibImage;
    LONG ppm = PelsPerMeterOfDpi(page.xDpi > 0 ? static_cast<LONG>(page.xDpi + 0.5) : 300);
    if (!image->Create(page.channels == 1 ? IT_GRAY256 : IT_RGB24, page.width, page.height, 0,
                       nullptr, ppm, ppm, kStorageMemoryThenFile)) {
        delete image;
        return nullptr;
    }
    std::vector<BYTE> row(page.RowBytes());
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* in = page.Row(y);
        if (page.channels == 1) {
            std::memcpy(row.data(), in, row.size());
        } else {
            for (int x = 0; x < page.width; ++x) {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        }
        image->WriteRow(y, row.data());
    }
    return image;
}

Page PageOfImage(DibImage* image) {
    Page page;
    page.width = image->Width();
    page.height = image->Height();
    page.channels = image->Type() == IT_GRAY256 ? 1 : 3;
    page.pixels.resize(page.RowBytes() * static_cast<size_t>(page.height));
    std::vector<BYTE> row(image->RowByteCount());
    for (int y = 0; y < page.height; ++y) {
        image->ReadRow(y, row.data());
        uint8_t* out = page.Row(y);
        if (page.channels == 1) {
            std::memcpy(out, row.data(), page.RowBytes());
        } else {
            for (int x = 0; x < page.width; ++x) {
                out[3 * x] = row[3 * x + 2];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
        }
    }
    return page;
}

// The grey levels of a page, and in white whether each pixel is pure white.
std::vector<uint8_t> GreyOfPage(const Page& page, std::vector<uint8_t>& white) {
    std::vector<uint8_t> grey(static_cast<size_t>(page.width) * page.height);
    white.assign(grey.size(), 0);
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* in = page.Row(y);
        for (int x = 0; x < page.width; ++x) {
            size_t i = static_cast<size_t>(y) * page.width + x;
            if (page.channels == 1) {
                grey[i] = in[x];
                white[i] = in[x] == 255;
            } else {
                white[i] = in[3 * x] == 255 && in[3 * x + 1] == 255 && in[3 * x + 2] == 255;
                const BYTE bgr[3] = {in[3 * x + 2], in[3 * x + 1], in[3 * x]};
                grey[i] = GreyLevel(bgr);
            }
        }
    }
    return grey;
}

bool WritePng(const std::string& path, DibImage* image) {
    PageWriter writer;
    std::string error;
    if (!writer.Open(path, FileFormat::Unknown, WriteOptions(), error) ||
        !writer.WritePage(PageOfImage(image), error) || !writer.Commit(error)) {
        std::fprintf(stderr, "ink_check: %s\n", error.c_str());
        return false;
    }
    return true;
}

void WriteInkMap(const std::string& path, const InkMeasure& ink) {
    Page page;
    page.width = ink.width;
    page.height = ink.height;
    page.channels = 1;
    page.pixels.resize(ink.isInk.size());
    for (size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] = ink.isInk[i] ? 0 : ink.isSurround[i] ? 160 : 255;
    PageWriter writer;
    std::string error;
    if (!writer.Open(path, FileFormat::Unknown, WriteOptions(), error) ||
        !writer.WritePage(page, error) || !writer.Commit(error))
        std::fprintf(stderr, "ink_check: %s\n", error.c_str());
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

struct Result {
    bool cut = false;
    RECT kept = {};
    double percent = 100;
    long long lost[4] = {}; // left, top, right, bottom
};

bool showSides = false;

// The share of the ink that r.kept holds; the image the operation left is
// written when asked, and freed.
Result Judged(Result r, const InkMeasure& ink, DibImage* image, const std::string& write) {
    InkBox box = {r.kept.left, r.kept.top, r.kept.right, r.kept.bottom};
    r.percent = ink.KeptPercent(box);
    ink.OutsideBySide(box, r.lost);
    if (!write.empty())
        WritePng(write, image);
    delete image;
    return r;
}

// Runs one operation on a copy of the page.
template <typename Operation>
Result Run(const Page& page, const InkMeasure& ink, Operation operation, const std::string& write) {
    Result r;
    DibImage* image = ImageOfPage(page);
    if (image == nullptr)
        return r;
    r.cut = operation(image, r.kept) != 0;
    if (!r.cut)
        r.kept = {0, 0, page.width - 1, page.height - 1};
    return Judged(r, ink, image, write);
}

// The turn a run's Deskew made and the cuts after it, from the run's report.
RotationTurn TurnOfRun(const RunReport& report) {
    RotationTurn turn;
    for (const StepReport& step : report.steps) {
        if (step.deskewed && step.deskew.turned != 0.0) {
            turn.known = true;
            turn.angle = step.deskew.turned;
            turn.sourceWidth = step.givenWidth;
            turn.sourceHeight = step.givenHeight;
            turn.turnedWidth = step.width;
            turn.turnedHeight = step.height;
            turn.part = {0, 0, step.width - 1, step.height - 1};
        } else if (step.cut && step.applied != 0) {
            RecordCut(turn, step.kept);
        }
    }
    return turn;
}

// Runs the pipeline's list first..., then Trim Edges, on a copy of the page,
// as a host's run does: Trim Edges' rectangle measured against the ink of the
// page it was given. Where the run turned the page, the measure takes the
// turn's fill from the turn itself (pure white paper looks like fill).
Result RunBeforeTrim(const Page& page, const std::vector<int>& first, const std::string& write) {
    Result r;
    DibImage* image = ImageOfPage(page);
    if (image == nullptr)
        return r;
    std::vector<int> ids = first;
    RunSettings settings;
    RunReport report;
    if (!ids.empty())
        RunOperationList(&image, ids.data(), static_cast<int>(ids.size()), settings, &report);
    std::vector<uint8_t> white;
    Page given = PageOfImage(image);
    std::vector<uint8_t> grey = GreyOfPage(given, white);
    RotationTurn turn = TurnOfRun(report);
    RotationFill fill;
    if (TurnDescribes(turn, image) && fill.Build(turn))
        for (int y = 0; y < given.height; ++y)
            for (int x = 0; x < given.width; ++x)
                white[static_cast<size_t>(y) * given.width + x] = fill.IsFill(x, y);
    InkMeasure ink = MeasureInk(grey.data(), white.data(), given.width, given.height);
    if (!write.empty())
        WriteInkMap(write.substr(0, write.size() - 4) + ".ink.png", ink);
    delete image;
    image = ImageOfPage(page);
    if (image == nullptr)
        return r;
    ids.push_back(OP_TRIM_EDGES);
    RunOperationList(&image, ids.data(), static_cast<int>(ids.size()), settings, &report);
    const StepReport& trim = report.steps.back();
    r.cut = trim.operationId == OP_TRIM_EDGES && trim.applied != 0;
    r.kept = r.cut ? trim.kept : RECT{0, 0, given.width - 1, given.height - 1};
    return Judged(r, ink, image, write);
}

bool ReadFirstPage(const std::string& file, Page& page) {
    PageReader reader;
    std::string error;
    if (reader.Open(file, error) && reader.ReadPage(page, error))
        return true;
    std::fprintf(stderr, "ink_check: %s\n", error.c_str());
    return false;
}

// Whether after's grey levels lie in before's at (x, y), within the rounding
// of a lossy file: a sample of pixels first, then all of them.
bool MatchesAt(const std::vector<uint8_t>& before, int beforeWidth,
               const std::vector<uint8_t>& after, int width, int height, int x, int y) {
    const int kSameLevels = 8;
    const double kSameShare = 0.001;
    const int kSamples = 97;
    auto differs = [&](int ax, int ay) {
        int d = after[static_cast<size_t>(ay) * width + ax] -
                before[static_cast<size_t>(y + ay) * beforeWidth + x + ax];
        return d > kSameLevels || d < -kSameLevels;
    };
    unsigned seed = 12345u;
    for (int k = 0; k < kSamples; ++k) {
        seed = seed * 1103515245u + 12345u;
        int ax = static_cast<int>((seed >> 8) % static_cast<unsigned>(width));
        seed = seed * 1103515245u + 12345u;
        int ay = static_cast<int>((seed >> 8) % static_cast<unsigned>(height));
        if (differs(ax, ay))
            return false;
    }
    long long off = 0;
    const double most = kSameShare * static_cast<double>(width) * height;
    for (int ay = 0; ay < height; ++ay)
        for (int ax = 0; ax < width; ++ax)
            if (differs(ax, ay) && ++off > most)
                return false;
    return true;
}

int MeasureCut(const std::string& beforeFile, const std::string& afterFile) {
    Page before, after;
    if (!ReadFirstPage(beforeFile, before) || !ReadFirstPage(afterFile, after))
        return 2;
    std::vector<uint8_t> white, afterWhite;
    std::vector<uint8_t> grey = GreyOfPage(before, white);
    std::vector<uint8_t> afterGrey = GreyOfPage(after, afterWhite);
    InkMeasure ink = MeasureInk(grey.data(), white.data(), before.width, before.height);
    for (int y = 0; y + after.height <= before.height; ++y)
        for (int x = 0; x + after.width <= before.width; ++x)
            if (MatchesAt(grey, before.width, afterGrey, after.width, after.height, x, y)) {
                InkBox box = {x, y, x + after.width - 1, y + after.height - 1};
                std::printf("%lld %lld %d %d %d %d\n", ink.ink, ink.ink - ink.InkOutside(box), x, y,
                            after.width, after.height);
                return 0;
            }
    std::printf("%lld - - - - -\n", ink.ink);
    return 0;
}

void PrintResult(const Result& r) {
    char box[64];
    if (r.cut)
        std::snprintf(box, sizeof box, "%ld,%ld-%ld,%ld", static_cast<long>(r.kept.left),
                      static_cast<long>(r.kept.top), static_cast<long>(r.kept.right),
                      static_cast<long>(r.kept.bottom));
    else
        std::snprintf(box, sizeof box, "-");
    std::printf("  %-21s %7.2f", box, r.percent);
    if (showSides)
        std::printf(" [%lld %lld %lld %lld]", r.lost[0], r.lost[1], r.lost[2], r.lost[3]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "cut") == 0)
        return MeasureCut(argv[2], argv[3]);
    long margin = -1;
    std::string writeDir;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc)
            margin = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--sides") == 0)
            showSides = true;
        else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
            writeDir = argv[++i];
        else if (argv[i][0] == '-') {
            std::fprintf(stderr,
                         "usage: lumivo_ink_check [--margin N] [--sides] [--write DIR] FILE...\n"
                         "       lumivo_ink_check cut BEFORE AFTER\n");
            return 2;
        } else
            files.push_back(argv[i]);
    }
    std::printf("%-24s %11s %9s %6s  %-21s %7s  %-21s %7s  %-21s %7s  %-21s %7s", "page", "size",
                "ink", "surr%", "crop kept", "ink%", "trim kept", "ink%", "deskew,trim kept",
                "ink%", "job trim kept", "ink%");
    if (margin >= 0)
        std::printf("  %-21s %7s", "trim --margin kept", "ink%");
    std::printf("\n");
    double worstCrop = 100, worstTrim = 100, worstDeskewTrim = 100, worstJobTrim = 100,
           worstMargin = 100;
    int failures = 0;
    for (const std::string& file : files) {
        Page page;
        if (!ReadFirstPage(file, page)) {
            ++failures;
            continue;
        }
        std::vector<uint8_t> white;
        std::vector<uint8_t> grey = GreyOfPage(page, white);
        InkMeasure ink = MeasureInk(grey.data(), white.data(), page.width, page.height);
        std::string name = BaseName(file);
        if (!writeDir.empty())
            WriteInkMap(writeDir + "/" + name + ".ink.png", ink);
        auto out = [&](const char* what) {
            return writeDir.empty() ? std::string() : writeDir + "/" + name + "." + what + ".png";
        };
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", page.width, page.height);
        std::printf("%-24s %11s %9lld %6.1f", name.c_str(), size, ink.ink,
                    100.0 * static_cast<double>(ink.surround) /
                        (static_cast<double>(page.width) * page.height));
        Result crop = Run(
            page, ink,
            [](DibImage*& image, RECT& kept) { return CropImage(image, IgnoreProgress, kept); },
            out("crop"));
        PrintResult(crop);
        Result trim = Run(
            page, ink,
            [](DibImage*& image, RECT& kept) {
                return TrimEdges(image, kTrimToPaper, IgnoreProgress, &kept);
            },
            out("trim"));
        PrintResult(trim);
        Result deskewTrim = RunBeforeTrim(page, {OP_DESKEW}, out("deskew-trim"));
        PrintResult(deskewTrim);
        Result jobTrim =
            RunBeforeTrim(page, {OP_AUTO_DENSITY, OP_CROP, OP_DESKEW}, out("job-trim"));
        PrintResult(jobTrim);
        worstCrop = crop.percent < worstCrop ? crop.percent : worstCrop;
        worstTrim = trim.percent < worstTrim ? trim.percent : worstTrim;
        worstDeskewTrim =
            deskewTrim.percent < worstDeskewTrim ? deskewTrim.percent : worstDeskewTrim;
        worstJobTrim = jobTrim.percent < worstJobTrim ? jobTrim.percent : worstJobTrim;
        if (margin >= 0) {
            Result m = Run(
                page, ink,
                [margin](DibImage*& image, RECT& kept) {
                    return TrimEdges(image, margin, IgnoreProgress, &kept);
                },
                out("margin"));
            PrintResult(m);
            worstMargin = m.percent < worstMargin ? m.percent : worstMargin;
        }
        std::printf("\n");
    }
    std::printf("worst: crop %.2f  trim %.2f  deskew,trim %.2f  job trim %.2f", worstCrop,
                worstTrim, worstDeskewTrim, worstJobTrim);
    if (margin >= 0)
        std::printf("  trim --margin %.2f", worstMargin);
    std::printf("\n");
    return failures == 0 ? 0 : 1;
}
