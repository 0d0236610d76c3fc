// Runs the pipeline (Crop, Deskew, Auto Density, Descreen) through Lumivo on a
// page, once without a memory budget and once with one, each in a process of
// its own, and reports the time and the peak resident memory of both:
//   lumivo_pipeline_bench PAGE.bmp [--memory-limit SIZE]
// Without a size the budget lies halfway between what the call must hold at
// its end (the page and the result) and its peak without a budget. Temporary
// files go to a scratch directory under the current one.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/entry_points.h"
#include "api/operation_id.h"
#include "api/settings_file.h"
#include "framework/module_instance.h"
#include "lumivo.h"
#include "platform/memory_budget.h"

namespace {

constexpr unsigned long long kMiB = 1ull << 20;

// What one run reports back to the parent.
struct Outcome {
    // RunInChild sends this struct through a pipe as raw bytes, so its fields must stay plain
    // values; a pointer or std::string would refer to memory of a child that has exited.
    bool loaded = false;
    bool returned = false;
    double seconds = 0; // the Lumivo call alone
    unsigned long long pageBytes = 0;
    unsigned long long resultBytes = 0;
    unsigned long long globalPeak = 0; // all global blocks at once, the page's included
    uint64_t hash = 0;
};

struct Measured {
    Outcome outcome;
    double wallSeconds = 0; // the whole process: reading the page, the call, the exit
    // Linux gives ru_maxrss in KiB, hence the division by 1024 in Report.
    long maxRssKiB = 0;
    int tempFilesLeft = 0;
};

// Xor before multiply, wrapping at 64 bits, makes the result depend on the order of the bytes. The
// hash is only compared between two runs of this program.
uint64_t Fnv1a(const unsigned char* bytes, size_t n) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// A BMP file is a 14-byte file header and the packed DIB: the DIB is read
// straight into one global block, as a host holds it.
HGLOBAL ReadPage(const char* path) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return nullptr;
    struct stat info;
    HGLOBAL block = nullptr;
    // 54 bytes are the file header plus a 40-byte info header; a file must hold more than that to
    // be read.
    if (fstat(fileno(in), &info) == 0 && info.st_size > 54 && std::fseek(in, 14, SEEK_SET) == 0) {
        size_t bytes = static_cast<size_t>(info.st_size) - 14u;
        block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        void* data = block != nullptr ? GlobalLock(block) : nullptr;
        // Asking for one item of the full size makes a short read return 0, so a truncated read
        // counts as a failure.
        bool read = data != nullptr && std::fread(data, bytes, 1, in) == 1;
        if (data != nullptr)
            GlobalUnlock(block);
        // The caller gets a completely filled block, which it must free, or null.
        if (!read && block != nullptr) {
            GlobalFree(block);
            block = nullptr;
        }
    }
    std::fclose(in);
    return block;
}

Outcome RunOnce(const char* path, unsigned long long budget) {
    Outcome outcome;
    // Set before the page is read, so that the page's own block is already allocated under the
    // budget. Zero stands for no budget.
    SetGlobalMemoryBudget(budget);
    HGLOBAL page = ReadPage(path);
    if (page == nullptr)
        return outcome;
    outcome.loaded = true;
    outcome.pageBytes = GlobalSize(page);
    auto start = std::chrono::steady_clock::now();
    HGLOBAL result = Lumivo(page, 0, 0, nullptr);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Taken while the page and the result are both still held.
    outcome.globalPeak = GlobalMemoryPeak();
    if (result != nullptr) {
        outcome.returned = true;
        outcome.resultBytes = GlobalSize(result);
        outcome.hash =
            Fnv1a(static_cast<const unsigned char*>(GlobalLock(result)), outcome.resultBytes);
        GlobalUnlock(result);
        GlobalFree(result);
    }
    GlobalFree(page);
    return outcome;
}

int CountTempFiles(const std::string& dir) {
    int count = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::strncmp(entry->d_name, "~plb", 4) == 0)
                ++count;
        closedir(d);
    }
    return count;
}

// Empties the directory between runs, so that the second count does not include the first run's
// files and main can remove the directory with rmdir.
void RemoveTempFiles(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::strncmp(entry->d_name, "~plb", 4) == 0)
                unlink((dir + "/" + entry->d_name).c_str());
        closedir(d);
    }
}

// One run in a child process, so that its peak resident memory is its own.
Measured RunInChild(const char* path, unsigned long long budget, const std::string& scratch) {
    Measured measured;
    int channel[2];
    if (pipe(channel) != 0)
        return measured;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Outcome outcome;
        // The child works inside the scratch directory, which is why main hands over an absolute
        // page path. If chdir fails, the default Outcome goes back and reads as a page not loaded.
        if (chdir(scratch.c_str()) == 0)
            outcome = RunOnce(path, budget);
        ssize_t ignored = write(channel[1], &outcome, sizeof outcome);
        (void)ignored;
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which could otherwise be written twice.
        _exit(0);
    }
    // While the parent held its own write end open, the read below would never see end of file if
    // the child died before writing.
    close(channel[1]);
    if (child > 0) {
        // Blocks until the child reports or dies. A crash gives 0 bytes, and the outcome falls
        // back to its defaults.
        if (read(channel[0], &measured.outcome, sizeof measured.outcome) !=
            static_cast<ssize_t>(sizeof measured.outcome))
            measured.outcome = Outcome();
        int status = 0;
        struct rusage usage;
        // wait4 gives the usage of this child alone; RUSAGE_CHILDREN would give the largest of all
        // children waited for, hiding a lower peak in the second run.
        if (wait4(child, &status, 0, &usage) == child)
            measured.maxRssKiB = usage.ru_maxrss;
    }
    close(channel[0]);
    measured.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.tempFilesLeft = CountTempFiles(scratch);
    RemoveTempFiles(scratch);
    return measured;
}

// Reads a decimal number with an optional K, M or G in powers of 1024: "64M" gives 64 << 20, or
// 67108864. The output is left untouched on failure.
bool ParseSize(const char* text, unsigned long long& bytes) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    unsigned shift = 0;
    if (*end == 'K' || *end == 'k')
        shift = 10;
    else if (*end == 'M' || *end == 'm')
        shift = 20;
    else if (*end == 'G' || *end == 'g')
        shift = 30;
    // Refuses text without digits, anything after the suffix ("64MB"), an unknown suffix ("64x")
    // and zero, which main uses to mean that no size was given.
    if (end == text || (shift != 0 && end[1] != '\0') || (shift == 0 && *end != '\0') || value == 0)
        return false;
    bytes = value << shift;
    return true;
}

// Passing the same object as m and reference marks the baseline: the addresses are compared, and
// the baseline prints its size and hash instead of a verdict.
void Report(const char* label, const Measured& m, const Measured& reference) {
    const Outcome& o = m.outcome;
    std::printf("%-22s %9.2f %9.2f %12.1f %14.1f   ", label, o.seconds, m.wallSeconds,
                m.maxRssKiB / 1024.0, o.globalPeak / double(kMiB));
    if (!o.loaded)
        std::printf("the page could not be read\n");
    else if (!o.returned)
        std::printf("no image returned\n");
    else if (&m == &reference)
        std::printf("%llu bytes, hash %016llx\n", o.resultBytes,
                    static_cast<unsigned long long>(o.hash));
    else
        std::printf("%s\n", o.resultBytes == reference.outcome.resultBytes &&
                                    o.hash == reference.outcome.hash
                                ? "same image"
                                : "DIFFERENT IMAGE");
}

} // namespace

int main(int argc, char** argv) {
    unsigned long long budget = 0;
    if (argc == 4 && std::strcmp(argv[2], "--memory-limit") == 0) {
        if (!ParseSize(argv[3], budget)) {
            std::fprintf(stderr, "lumivo_pipeline_bench: '%s' is not a size\n", argv[3]);
            return 2;
        }
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: lumivo_pipeline_bench PAGE.bmp [--memory-limit SIZE]\n");
        return 2;
    }
    char realPage[4096];
    if (realpath(argv[1], realPage) == nullptr) {
        std::perror(argv[1]);
        return 2;
    }

    hModuleInstance = ModuleInstanceHandle();
    std::string settings = SettingsPath();
    if (settings.empty()) {
        std::fprintf(stderr, "lumivo_pipeline_bench: no settings path\n");
        return 1;
    }
    const int pipeline[] = {OP_CROP, OP_DESKEW, OP_AUTO_DENSITY, OP_DESCREEN};
    // Written before either fork, so both runs start from the same selection. The count must match
    // the array.
    WriteSelection(settings.c_str(), pipeline, 4);

    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char scratch[] = "lumivo-bench-XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }

    const Measured free = RunInChild(realPage, 0, scratch);
    if (!free.outcome.returned) {
        std::fprintf(stderr, "lumivo_pipeline_bench: no image without a budget\n");
        rmdir(scratch);
        return 1;
    }
    const unsigned long long need = free.outcome.pageBytes + free.outcome.resultBytes;
    // With a 30 MiB page, a 10 MiB result and a 100 MiB peak, need is 40 and the budget 40 + 30 +
    // 1 = 71 MiB. The unsigned subtraction relies on the peak covering both blocks.
    if (budget == 0)
        budget = need + (free.outcome.globalPeak - need) / 2 + kMiB;
    const Measured limited = RunInChild(realPage, budget, scratch);
    rmdir(scratch);

    std::printf("page %s: %llu bytes; pipeline Crop, Deskew, Auto Density, Descreen\n", argv[1],
                free.outcome.pageBytes);
    std::printf("%-22s %9s %9s %12s %14s   %s\n", "", "call (s)", "all (s)", "peak RSS MiB",
                "peak global MiB", "result");
    Report("no budget", free, free);
    char label[64];
    std::snprintf(label, sizeof label, "budget %.1f MiB", budget / double(kMiB));
    Report(label, limited, free);
    // A derived budget also lands here when the peak exceeds need by 2 MiB or less, since half the
    // gap plus 1 MiB then reaches it.
    if (budget >= free.outcome.globalPeak)
        std::printf("the budget is not below the peak: the operations hold little beyond the "
                    "page and the result\n");
    std::printf("temporary files left: %d and %d\n", free.tempFilesLeft, limited.tempFilesLeft);
    bool same = limited.outcome.returned && limited.outcome.hash == free.outcome.hash &&
                limited.outcome.resultBytes == free.outcome.resultBytes;
    // Success takes an identical image under the budget and no temporary files left by either run.
    return same && free.tempFilesLeft == 0 && limited.tempFilesLeft == 0 ? 0 : 1;
}
