// Fuzzes the CLI's page files (BMP, TIFF, PNG, JPEG, PNM, PDF, told apart by
// their first bytes) with any file: every page read is 8-bit grey or 24-bit colour
// of a positive size with all its rows, and a failure always says why.
#include <cstdint>
#include <string>

#include "pagefiles/page_reader.h"
#include "memory_file.h"

// Fontconfig, which Poppler asks for the fonts of a PDF page's text, keeps its
// configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = MemoryFile(data, size);

    PageReader reader;
    std::string error;
    if (!reader.Open(path, error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    const int kMostPages = 8;
    Page page;
    for (int n = 0; n < kMostPages; ++n) {
        error.clear();
        if (!reader.ReadPage(page, error))
            break;
        if (page.width <= 0 || page.height <= 0 || (page.channels != 1 && page.channels != 3) ||
            page.pixels.size() != page.RowBytes() * static_cast<size_t>(page.height))
            __builtin_trap();
    }
    return 0;
}
