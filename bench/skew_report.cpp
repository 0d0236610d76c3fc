// Per page of the files given: the reference skew (Leptonica's sweep and
// search, and ImageMagick's -deskew when convert is on the PATH), what Deskew
// measured and chose, the angle it turned by, and the reference skew of its
// output, one line each:
//   lumivo_skew_report [--method auto|border|content] [--min-confidence X]
//                      [--no-magick] [--png DIR] FILE...
// Pages are read and turned into working copies as the command line does it.
// Angles are in degrees, signed as Deskew signs them (positive when the lines
// fall toward the right); "-" where a reference found nothing. --png writes
// NAME.before.png and NAME.after.png into DIR to look at.
// The summary counts the pages that came out more skewed than they went in
// (beyond 0.1 degree), the pages turned the wrong way (against Leptonica,
// unless ImageMagick sees them skewed the way they were turned), and the pages both
// references call skewed by 0.3 degree or more that did not come out within
// 0.15 degree of upright.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pagefiles/dib_source.h"
#include "image/dib_image.h"
#include "leptonica_skew.h"
#include "ops/deskew/deskew_image.h"
#include "ops/grey_level.h"
#include "pagefiles/page.h"
#include "host/page_road.h"
#include "pagefiles/page_writer.h"

namespace {

void IgnoreProgress(LONG) {}

struct Options {
    DeskewOptions deskew;
    bool magick = true;
    std::string pngDir;
    double range = 15.0;
    std::vector<std::string> files;
};

// The page's grey levels as the references see them, and the page itself.
struct Rows {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> grey;
    std::vector<uint8_t> pixels; // R, G, B or grey, rows from the top
};

Rows RowsOf(DibImage* image) {
    Rows rows;
    rows.width = image->Width();
    rows.height = image->Height();
    rows.channels = image->Type() == IT_RGB24 ? 3 : 1;
    std::vector<BYTE> row(image->RowByteCount());
    rows.grey.resize(static_cast<size_t>(rows.width) * rows.height);
    rows.pixels.resize(rows.grey.size() * rows.channels);
    for (int y = 0; y < rows.height; ++y) {
        image->ReadRow(y, row.data());
        for (int x = 0; x < rows.width; ++x) {
            size_t i = static_cast<size_t>(y) * rows.width + x;
            if (rows.channels == 3) {
                const BYTE* p = &row[3 * static_cast<size_t>(x)];
                rows.grey[i] = GreyLevel(p);
                rows.pixels[3 * i] = p[2];
                rows.pixels[3 * i + 1] = p[1];
                rows.pixels[3 * i + 2] = p[0];
            } else {
                rows.grey[i] = row[static_cast<size_t>(x)];
                rows.pixels[i] = row[static_cast<size_t>(x)];
            }
        }
    }
    return rows;
}

// ImageMagick's deskew angle of the grey page, signed as ours; NAN when
// convert is missing or says nothing.
double MagickSkew(const Rows& rows) {
    char path[] = "/tmp/lumivo_skew_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return NAN;
    FILE* f = fdopen(fd, "wb");
    std::fprintf(f, "P5\n%d %d\n255\n", rows.width, rows.height);
    std::fwrite(rows.grey.data(), 1, rows.grey.size(), f);
    std::fclose(f);
    std::string command = std::string("convert 'pgm:") + path +
                          "' -deskew 40% -print '%[deskew:angle]\\n' null: 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    double angle = NAN;
    if (p != nullptr) {
        char line[128];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            char* end = nullptr;
            double value = std::strtod(line, &end);
            if (end != line)
                angle = -value;
        }
        pclose(p);
    }
    std::remove(path);
    return angle;
}

struct Reference {
    double lept = NAN, leptConfidence = 0, magick = NAN;
};

Reference Measure(const Rows& rows, const Options& options) {
    Reference r;
    double angle = 0, confidence = 0;
    if (ReferenceSkew(rows.grey.data(), rows.width, rows.height, options.range, 0, &angle,
                      &confidence)) {
        r.lept = angle;
        r.leptConfidence = confidence;
    }
    if (options.magick)
        r.magick = MagickSkew(rows);
    return r;
}

void WritePng(const Rows& rows, const std::string& path) {
    Page page;
    page.width = rows.width;
    page.height = rows.height;
    page.channels = rows.channels;
    page.pixels = rows.pixels;
    PageWriter writer;
    std::string error;
    if (!writer.Open(path, FileFormat::Png, WriteOptions(), error) ||
        !writer.WritePage(page, error) || !writer.Commit(error))
        std::fprintf(stderr, "skew_report: %s\n", error.c_str());
}

std::string Angle(double a) {
    if (std::isnan(a))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f", a);
    return text;
}

const char* MethodName(SkewSource source) {
    static const char* const kNames[] = {"border", "content", "none"};
    return kNames[static_cast<int>(source)];
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Summary {
    int pages = 0, turned = 0, worse = 0, wrongWay = 0, plain = 0, plainLeft = 0;
    double seconds = 0;
};

// The skew a page has by the references: Leptonica's where it found one.
double OwnSkew(const Reference& r) {
    return std::isnan(r.lept) ? 0.0 : r.lept;
}

void Report(const std::string& name, DibImage*& image, const Options& options, Summary& summary) {
    Rows before = RowsOf(image);
    Reference in = Measure(before, options);
    DeskewReport report;
    auto start = std::chrono::steady_clock::now();
    DeskewImage(image, false, IgnoreProgress, options.deskew, &report);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Rows after = RowsOf(image);
    Reference out = report.turned != 0.0 ? Measure(after, options) : in;

    ++summary.pages;
    summary.seconds += seconds;
    const double own = OwnSkew(in);
    const double left = OwnSkew(out);
    std::string verdict;
    if (report.turned != 0.0) {
        ++summary.turned;
        if (std::fabs(own) >= 0.1 && (report.turned > 0) != (own > 0)) {
            // Against Leptonica; where ImageMagick sees the page skewed the
            // way it was turned, the references disagree.
            if (!std::isnan(in.magick) && std::fabs(in.magick) >= 0.1 &&
                (in.magick > 0) == (report.turned > 0)) {
                verdict += " REFERENCES-DISAGREE";
            } else {
                ++summary.wrongWay;
                verdict += " WRONG-WAY";
            }
        }
        if (std::fabs(left) > std::fabs(own) + 0.1) {
            ++summary.worse;
            verdict += " WORSE";
        }
    }
    bool plain = !std::isnan(in.lept) && !std::isnan(in.magick) &&
                 std::fabs(in.lept - in.magick) <= 0.1 && std::fabs(in.lept) >= 0.3;
    if (plain) {
        ++summary.plain;
        if (std::fabs(left) > 0.15) {
            ++summary.plainLeft;
            verdict += " PLAIN-LEFT";
        }
    }
    std::printf(
        "%-24s %5dx%-5d %6s %5.2f %6s | %6s%c %6s %4.2f | %-7s %6s %5.0f | %6s %6s%s%s%s\n",
        name.c_str(), before.width, before.height, Angle(in.lept).c_str(), in.leptConfidence,
        Angle(in.magick).c_str(), report.borderTraced ? Angle(report.borderAngle).c_str() : "-",
        report.borderTrusted ? '*' : ' ',
        report.contentMeasured ? Angle(report.content.angle).c_str() : "-",
        report.content.confidence, MethodName(report.choice.source), Angle(report.turned).c_str(),
        1000 * seconds, Angle(out.lept).c_str(), Angle(out.magick).c_str(), verdict.c_str(),
        report.decline ? "  (" : "",
        report.decline
            ? (std::string(report.decline) +
               (report.content.doubt ? std::string(": ") + report.content.doubt : std::string()) +
               ")")
                  .c_str()
            : "");
    std::fflush(stdout);
    if (!options.pngDir.empty()) {
        WritePng(before, options.pngDir + "/" + name + ".before.png");
        WritePng(after, options.pngDir + "/" + name + ".after.png");
    }
}

bool ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--method" && i + 1 < argc) {
            std::string m = argv[++i];
            if (m == "border")
                options.deskew.method = DeskewMethod::Border;
            else if (m == "content")
                options.deskew.method = DeskewMethod::Content;
            else if (m == "auto")
                options.deskew.method = DeskewMethod::Auto;
            else
                return false;
        } else if (a == "--min-confidence" && i + 1 < argc) {
            options.deskew.minConfidence = std::atof(argv[++i]);
        } else if (a == "--range" && i + 1 < argc) {
            options.range = std::atof(argv[++i]);
        } else if (a == "--no-magick") {
            options.magick = false;
        } else if (a == "--png" && i + 1 < argc) {
            options.pngDir = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return false;
        } else {
            options.files.push_back(a);
        }
    }
    return !options.files.empty();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "usage: lumivo_skew_report [--method auto|border|content] "
                             "[--min-confidence X] [--range DEGREES] [--no-magick] [--png DIR] "
                             "FILE...\n");
        return 2;
    }
    std::printf("%-24s %11s %6s %5s %6s | %6s  %6s %4s | %-7s %6s %5s | %6s %6s\n", "page", "size",
                "lept", "conf", "magick", "border", "content", "conf", "method", "turned", "ms",
                "lept'", "magick'");
    Summary summary;
    for (const std::string& file : options.files) {
        DibSource source;
        std::string error, description;
        if (!source.Open(file, error)) {
            std::fprintf(stderr, "skew_report: %s\n", error.c_str());
            continue;
        }
        HGLOBAL dib = nullptr;
        for (int page = 1; source.Next(dib, description, error); ++page) {
            WorkingCopy copy;
            std::string why;
            PageStatus status = copy.Make(dib, why);
            GlobalFree(dib);
            if (status != PageStatus::Done) {
                std::fprintf(stderr, "skew_report: %s: %s\n", file.c_str(), why.c_str());
                continue;
            }
            std::string name = BaseName(file);
            if (page > 1)
                name += "#" + std::to_string(page);
            Report(name, copy.Image(), options, summary);
        }
    }
    std::printf("%d pages, %d turned, %d the wrong way, %d more skewed after; %d of %d plainly "
                "skewed pages (both references agree on 0.3 degree or more) left beyond 0.15; "
                "%.0f ms a page\n",
                summary.pages, summary.turned, summary.wrongWay, summary.worse, summary.plainLeft,
                summary.plain, 1000 * summary.seconds / (summary.pages > 0 ? summary.pages : 1));
    return 0;
}
