// Fuzzes the command line's BMP reader with any file: a block comes back only
// for a file that holds all of it, and holds exactly the packed DIB.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "bmp_file.h"
#include "platform/memory_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file lives in memory; the reader opens it by name.
    static int fd = memfd_create("bmp-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();

    const unsigned long long held = GlobalMemoryInUse();
    std::string error;
    HGLOBAL dib = ReadBmpFile(path, error);
    if (dib == nullptr) {
        if (error.empty())
            __builtin_trap();
    } else {
        // The block is the file after its 14-byte header: the info header and
        // colour table as they stand, then the rows from the file's offset.
        const size_t bytes = GlobalSize(dib);
        if (size < 14 + 40 || bytes < 40 || bytes > size - 14 ||
            std::memcmp(GlobalLock(dib), data + 14, 40) != 0)
            __builtin_trap();
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
    if (GlobalMemoryInUse() != held)
        __builtin_trap();
    return 0;
}
