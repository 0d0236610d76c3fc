// make_page: writes a synthetic scanned page (see page_generator.h) as a BMP.
//   make_page OUT.bmp [angle=DEG] [width=N] [height=N] [bits=8|24] [seed=N]
//                     [page=WxH] [text=0|1] [surround=LEVEL] [scale=K] [margin=N] [rules=N]
//                     [photo=L,T,R,B] [samples=N] [dpi=N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "page_generator.h"

namespace {

void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, unsigned long value) {
    Put16(out, static_cast<unsigned>(value & 0xFFFF));
    Put16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

bool WriteBmp(const char* path, const PageLayout& layout, const std::vector<uint8_t>& pixels,
              int dpi) {
    int bytesPerPixel = layout.bits / 8;
    unsigned long rowBytes = static_cast<unsigned long>(layout.width) * bytesPerPixel;
    unsigned long stride = (rowBytes + 3) / 4 * 4;
    unsigned long colours = layout.bits == 8 ? 256 : 0;
    unsigned long offset = 14 + 40 + 4 * colours;
    unsigned long imageBytes = stride * layout.height;
    std::string out;
    out += "BM";
    Put32(out, offset + imageBytes);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, layout.width);
    Put32(out, layout.height);
    Put16(out, 1);
    Put16(out, layout.bits);
    Put32(out, 0);
    Put32(out, imageBytes);
    unsigned long pelsPerMeter = (static_cast<unsigned long>(dpi) * 10000 + 127) / 254;
    Put32(out, pelsPerMeter);
    Put32(out, pelsPerMeter);
    Put32(out, colours);
    Put32(out, 0);
    for (unsigned long k = 0; k < colours; ++k) {
        for (int i = 0; i < 3; ++i)
            out.push_back(static_cast<char>(k));
        out.push_back(0);
    }
    for (int y = layout.height - 1; y >= 0; --y) {
        const uint8_t* row = &pixels[static_cast<size_t>(y) * rowBytes];
        out.append(reinterpret_cast<const char*>(row), rowBytes);
        out.append(stride - rowBytes, '\0');
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_page OUT.bmp [angle=DEG] [width=N] [height=N] "
                             "[bits=8|24] [seed=N] [page=WxH] [text=0|1] [surround=LEVEL]\n"
                             "       [scale=K] [margin=N] [rules=N] [photo=L,T,R,B] [samples=N] [dpi=N]\n");
        return 2;
    }
    PageLayout layout;
    int dpi = 300;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        std::string key = arg.substr(0, eq);
        const char* value = eq == std::string::npos ? "" : argv[i] + eq + 1;
        if (key == "angle")
            layout.angle = std::atof(value);
        else if (key == "width")
            layout.width = std::atoi(value);
        else if (key == "height")
            layout.height = std::atoi(value);
        else if (key == "bits")
            layout.bits = std::atoi(value);
        else if (key == "seed")
            layout.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else if (key == "surround")
            layout.surroundLevel = std::atoi(value);
        else if (key == "scale")
            layout.textScale = std::atof(value);
        else if (key == "margin")
            layout.margin = std::atoi(value);
        else if (key == "rules")
            layout.rules = std::atoi(value);
        else if (key == "samples")
            layout.samples = std::atoi(value);
        else if (key == "dpi")
            dpi = std::atoi(value);
        else if (key == "photo" && std::sscanf(value, "%lf,%lf,%lf,%lf", &layout.photoLeft,
                                               &layout.photoTop, &layout.photoRight,
                                               &layout.photoBottom) == 4)
            continue;
        else if (key == "text")
            layout.text = std::atoi(value) != 0;
        else if (key == "page" &&
                 std::sscanf(value, "%dx%d", &layout.pageWidth, &layout.pageHeight) == 2)
            continue;
        else {
            std::fprintf(stderr, "make_page: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (layout.width < 1 || layout.height < 1 || layout.width > 20000 || layout.height > 20000 ||
        (layout.bits != 8 && layout.bits != 24) || dpi < 1 || dpi > 9600 ||
        layout.textScale <= 0) {
        std::fprintf(stderr,
                     "make_page: width and height 1 to 20000, bits 8 or 24, dpi 1 to 9600\n");
        return 2;
    }
    if (!WriteBmp(argv[1], layout, RenderPage(layout), dpi)) {
        std::fprintf(stderr, "make_page: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
