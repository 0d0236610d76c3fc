// Fuzzes the command line's BMP reader with any file: a block comes back only
// for a file that holds all of it, and holds the packed DIB, with at most the
// room the library's working copy takes on it beyond.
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
        // colour table as they stand, then the rows from the file's offset,
        // then the room (most for a DIB without a colour table).
        const size_t bytes = GlobalSize(dib);
        if (size < 14 + 40 || bytes < 40 || bytes > size - 14 + RoomForWorkingCopy(40) ||
            std::memcmp(GlobalLock(dib), data + 14, 40) != 0)
            __builtin_trap();
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
    if (GlobalMemoryInUse() != held)
        __builtin_trap();
    return 0;
}
