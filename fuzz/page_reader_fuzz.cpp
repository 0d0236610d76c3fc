// libFuzzer target: any bytes as a page file, read page by page as the CLI
// reads its inputs. Built and run by scripts/fuzz.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "page_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a path, as the CLI gives it.
    static const std::string path = "/dev/shm/lumivo-fuzz-" + std::to_string(getpid());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    PageReader reader;
    std::string error;
    if (!reader.Open(path, error))
        return 0;
    Page page;
    for (int i = 0; i < 4 && reader.ReadPage(page, error); ++i) {
    }
    return 0;
}
