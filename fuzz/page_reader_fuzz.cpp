// Fuzzes the CLI's page files (BMP, TIFF, PNG, JPEG, PNM, told apart by their
// first bytes) with any file: every page read is 8-bit grey or 24-bit colour
// of a positive size with all its rows, and a failure always says why.
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "page_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file lives in memory; the reader opens it by name.
    static int fd = memfd_create("page-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();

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
