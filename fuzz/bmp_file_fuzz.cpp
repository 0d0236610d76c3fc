// Fuzzes the command line's BMP reader with any file: a block comes back only
// for a file that holds all of it, and holds exactly the packed DIB and the
// room for the library's working copy after it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/working_copy.h"
#include "pagefiles/bmp_file.h"
#include "memory_file.h"
#include "platform/memory_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = MemoryFile(data, size);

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
        BITMAPINFOHEADER header;
        if (size < 14 + 40)
            __builtin_trap();
        std::memcpy(&header, data + 14, sizeof header);
        const unsigned long long colours = header.biClrUsed == 0 && header.biBitCount <= 8
                                               ? 1ull << header.biBitCount
                                               : header.biClrUsed;
        const size_t room = RoomForWorkingCopy(40 + 4 * colours);
        if (bytes < 40 + room || bytes - room > size - 14 ||
            std::memcmp(GlobalLock(dib), data + 14, 40) != 0)
            __builtin_trap();
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
    if (GlobalMemoryInUse() != held)
        __builtin_trap();
    return 0;
}
