// make_page: writes a generated page as a BMP file. Three kinds of page:
//   make_page OUT.bmp [angle=DEG] [width=N] [height=N] [bits=8|24] [seed=N]
//                     [page=WxH] [text=0|1] [surround=LEVEL] [scale=K] [margin=N]
//                     [rules=N] [photo=L,T,R,B] [samples=N] [dpi=N]
//     a supersampled text page turned on a darker surround (page_generator.h)
//   make_page OUT.bmp kind=halftone [width=N] [height=N] [angle=DEG]
//     a 24-bit page with text and a screened picture, written row by row so
//     that it may be larger than memory (synthetic_page.h); by default
//     12000 x 12000 pixels turned by 2 degrees, 432 MB of pixels
//   make_page OUT.bmp kind=PATTERN [width=N] [height=N] [dpi=N]
//     a small file of a fixed pattern for the CLI tests (pattern_bitmap.h)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_header.h"
#include "page_generator.h"
#include "pattern_bitmap.h"
#include "synthetic_page.h"

namespace {

constexpr int kPageDpi = 300;
constexpr int kMaxTextPageSide = 20000;
constexpr int kGreyLevels = 256;
// The largest size that the 32-bit size field of the file header can hold.
constexpr uint64_t kMaxBmpFileBytes = 0xFFFFFFFFull;
constexpr int kHalftoneSide = 12000;
constexpr double kHalftoneAngle = 2.0;

const char kUsage[] =
    "usage: make_page OUT.bmp [angle=DEG] [width=N] [height=N] [bits=8|24] [seed=N] "
    "[page=WxH] [text=0|1]\n"
    "         [surround=LEVEL] [scale=K] [margin=N] [rules=N] [photo=L,T,R,B] [samples=N] "
    "[dpi=N]\n"
    "       make_page OUT.bmp kind=halftone [width=N] [height=N] [angle=DEG]\n"
    "       make_page OUT.bmp kind=PATTERN [width=N] [height=N] [dpi=N]\n"
    "PATTERN: rgb fullrgb gray fullgray lowgray tinted rgb16 rgb32 c4 mono truncated notbmp\n";

// BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
// = 4 words, so 16 bytes.
size_t Stride(int width, int bits) {
    return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

bool WriteFile(const char* path, const std::string& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may only fail to reach the disk when they are flushed here.
    return std::fclose(file) == 0 && written;
}

// Builds the whole file in memory from the rows of RenderPage, which come top first and unpadded,
// while the file wants them bottom first and padded. The division of bits by 8 relies on main
// having let only 8 or 24 through.
bool WriteTextPage(const char* path, const PageLayout& layout, int dpi) {
    const std::vector<uint8_t> pixels = RenderPage(layout);
    const size_t rowBytes = static_cast<size_t>(layout.width) * (layout.bits / 8);
    const size_t stride = Stride(layout.width, layout.bits);
    const uint32_t colours = layout.bits == 8 ? kGreyLevels : 0;
    std::string out;
    AppendBmpHeaders(out, layout.width, layout.height, layout.bits, colours,
                     stride * static_cast<size_t>(layout.height), PelsPerMeterOfDpi(dpi));
    // Entry k is the grey (k, k, k) and a zero byte, so that a pixel's byte is directly its grey
    // level. With 24 bits colours is 0 and no table is written.
    for (uint32_t k = 0; k < colours; ++k) {
        out.append(3, static_cast<char>(k));
        out.push_back('\0');
    }
    for (int y = layout.height - 1; y >= 0; --y) {
        out.append(reinterpret_cast<const char*>(&pixels[static_cast<size_t>(y) * rowBytes]),
                   rowBytes);
        // A row of 5 pixels at 24 bits has 15 bytes and a stride of 16, so one zero byte follows
        // it.
        out.append(stride - rowBytes, '\0');
    }
    return WriteFile(path, out);
}

// Row by row, so that the page never has to fit in memory.
int WriteHalftonePage(const char* path, const SyntheticPage& page) {
    const uint64_t stride = Stride(page.width, 24);
    // Counted in 64 bits, so that a page too large for the format is measured correctly and can be
    // refused below. The default page has 36000 x 12000 = 432000000 bytes.
    const uint64_t pixelBytes = stride * static_cast<unsigned>(page.height);
    std::string header;
    AppendBmpHeaders(header, page.width, page.height, 24, 0, pixelBytes,
                     PelsPerMeterOfDpi(kPageDpi));
    // Checked before the file is opened, so an oversized request leaves an existing file at path
    // untouched. The size fields just put in the header may have lost their high bits, but that
    // header is then thrown away.
    if (header.size() + pixelBytes > kMaxBmpFileBytes) {
        std::fprintf(stderr, "make_page: the page must fit a BMP file (below 4 GiB)\n");
        return 2;
    }
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    bool written = std::fwrite(header.data(), header.size(), 1, out) == 1;
    // The file keeps the bottom row first.
    std::vector<unsigned char> row(stride, 0);
    for (int y = page.height - 1; written && y >= 0; --y) {
        // Fills only the 3 x width pixel bytes; the padding behind them keeps the zeros the vector
        // was made with.
        page.DrawRow(y, row.data());
        written = std::fwrite(row.data(), row.size(), 1, out) == 1;
    }
    // fclose comes first in the condition so that the file is closed whether or not a row failed.
    // It must be closed before the removal below, since some systems refuse to delete an open
    // file.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_page: cannot write %s\n", path);
        std::remove(path);
        return 1;
    }
    std::printf("%s: %d x %d, 24 bits, %llu bytes of pixels\n", path, page.width, page.height,
                static_cast<unsigned long long>(pixelBytes));
    return 0;
}

// What the command line asked for, whatever the kind. sized and angled remember that a value was
// given, because the defaults in PageLayout (480 x 600, angle 0) are those of the text page and
// cannot be told from a request for the same values.
struct Arguments {
    std::string kind = "text";
    PageLayout layout;
    bool sized = false;
    bool angled = false;
    int dpi = kPageDpi;
};

// False, after saying so, for an argument the page's kind does not take.
bool TakeArgument(const char* arg, Arguments& args) {
    std::string text = arg;
    size_t eq = text.find('=');
    // Without an equals sign eq is npos, so the key is the whole argument and the value is empty,
    // which the number parsers read as 0.
    std::string key = text.substr(0, eq);
    const char* value = eq == std::string::npos ? "" : arg + eq + 1;
    // main has already stored the kind, so these hold even for arguments that stand before kind=
    // on the command line.
    const bool textPage = args.kind == "text";
    const bool halftone = args.kind == "halftone";
    PageLayout& layout = args.layout;
    // A key that the kind does not take fails its condition and falls through to the error at the
    // end. A pattern thus accepts only width, height and dpi besides kind, a halftone only width,
    // height and angle. For page and photo the parsing is part of the condition, so page=300, with
    // one number instead of two, is reported as unknown as well.
    if (key == "kind" && eq != std::string::npos)
        args.kind = value;
    else if (key == "width")
        layout.width = std::atoi(value), args.sized = true;
    else if (key == "height")
        layout.height = std::atoi(value), args.sized = true;
    else if (key == "angle" && (textPage || halftone))
        layout.angle = std::atof(value), args.angled = true;
    else if (key == "bits" && textPage)
        layout.bits = std::atoi(value);
    else if (key == "seed" && textPage)
        layout.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    else if (key == "text" && textPage)
        layout.text = std::atoi(value) != 0;
    else if (key == "page" && textPage &&
             std::sscanf(value, "%dx%d", &layout.pageWidth, &layout.pageHeight) == 2)
        return true;
    else if (key == "dpi" && !halftone)
        args.dpi = std::atoi(value);
    else if (key == "surround" && textPage)
        layout.surroundLevel = std::atoi(value);
    else if (key == "scale" && textPage)
        layout.textScale = std::atof(value);
    else if (key == "margin" && textPage)
        layout.margin = std::atoi(value);
    else if (key == "rules" && textPage)
        layout.rules = std::atoi(value);
    else if (key == "samples" && textPage)
        layout.samples = std::atoi(value);
    else if (key == "photo" && textPage &&
             std::sscanf(value, "%lf,%lf,%lf,%lf", &layout.photoLeft, &layout.photoTop,
                         &layout.photoRight, &layout.photoBottom) == 4)
        return true;
    else {
        std::fprintf(stderr, "make_page: unknown argument '%s'\n", arg);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A leading dash is taken for an option such as --help, not for a file name. Exit status 2
    // stands for a bad request, 1 for a file that could not be written.
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Arguments args;
    // The kind decides which arguments count, wherever it stands.
    for (int i = 2; i < argc; ++i)
        if (std::strncmp(argv[i], "kind=", 5) == 0)
            args.kind = argv[i] + 5;
    for (int i = 2; i < argc; ++i)
        if (!TakeArgument(argv[i], args))
            return 2;
    const PageLayout& layout = args.layout;

    if (args.kind == "halftone") {
        SyntheticPage page;
        // Either size given turns off the default for both: width=2000 alone makes a page of 2000
        // x 600, the height coming from PageLayout.
        page.width = args.sized ? layout.width : kHalftoneSide;
        page.height = args.sized ? layout.height : kHalftoneSide;
        page.angleDegrees = args.angled ? layout.angle : kHalftoneAngle;
        // There is no upper limit on the sides here, as rows are written one at a time;
        // WriteHalftonePage checks the file size instead.
        if (page.width <= 0 || page.height <= 0) {
            std::fprintf(stderr, "make_page: width and height at least 1\n");
            return 2;
        }
        return WriteHalftonePage(argv[1], page);
    }
    if (IsPatternKind(args.kind)) {
        // The pattern file is built in memory as a whole, hence the cap on both sides.
        if (layout.width < 1 || layout.height < 1 || layout.width > kMaxTextPageSide ||
            layout.height > kMaxTextPageSide) {
            std::fprintf(stderr, "make_page: width and height 1 to 20000\n");
            return 2;
        }
        if (!WriteFile(argv[1],
                       PatternBitmapFile(args.kind, layout.width, layout.height, args.dpi))) {
            std::fprintf(stderr, "make_page: cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    // The other kinds have returned by now, so anything but text is a name nobody knows.
    if (args.kind != "text") {
        std::fprintf(stderr, "make_page: unknown kind '%s'\n", args.kind.c_str());
        return 2;
    }
    // The scale must be above 0 because LayOutText advances by multiples of it and would never end
    // at 0. The largest page, 20000 x 20000 at 24 bits, has 1.2 GB of pixels, so it needs no check
    // against the 4 GiB limit.
    if (layout.width < 1 || layout.height < 1 || layout.width > kMaxTextPageSide ||
        layout.height > kMaxTextPageSide || (layout.bits != 8 && layout.bits != 24) ||
        layout.textScale <= 0 || args.dpi < 1 || args.dpi > 9600) {
        std::fprintf(stderr, "make_page: width and height 1 to 20000, bits 8 or 24, scale above 0, "
                             "dpi 1 to 9600\n");
        return 2;
    }
    if (!WriteTextPage(argv[1], layout, args.dpi)) {
        std::fprintf(stderr, "make_page: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
