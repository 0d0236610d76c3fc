// Module file names, string resources, formatting, the tick count and the
// process id.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/win32.h"

namespace {

struct StringResource {
    UINT id;
    const char* text;
};

#define LUMIVO_STRING(id, text) {id, text},
const StringResource kStrings[] = {
#include "resources/string_table.inc"
};
#undef LUMIVO_STRING

DWORD CopyOut(const char* text, LPSTR out, DWORD size) {
    if (size == 0)
        return 0;
    size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

} // namespace

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size) {
    char path[PATH_MAX];
    Dl_info info;
    link_map* map = nullptr;
    if (module != nullptr && (dladdr1(reinterpret_cast<void*>(module), &info,
                                      reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
                              info.dli_fname == nullptr))
        return 0;
    // The program itself (its link map has no name): the loader knows it only
    // by the name it was started with, which a change of directory makes stale.
    if (module == nullptr || map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n < 0)
            return 0;
        path[n] = '\0';
        return CopyOut(path, out, size);
    }
    if (realpath(info.dli_fname, path) == nullptr)
        return CopyOut(info.dli_fname, out, size);
    return CopyOut(path, out, size);
}

int WINAPI LoadStringA(HINSTANCE, UINT id, LPSTR out, int size) {
    if (out == nullptr || size <= 0)
        return 0;
    for (const StringResource& entry : kStrings)
        if (entry.id == id)
            return static_cast<int>(CopyOut(entry.text, out, static_cast<DWORD>(size)));
    out[0] = '\0';
    return 0;
}

int wsprintfA(LPSTR out, LPCSTR format, ...) {
    // Like the system's, the output is limited to 1024 characters.
    constexpr int kFormatLimit = 1024;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, kFormatLimit + 1, format, args);
    va_end(args);
    return n > kFormatLimit ? kFormatLimit : n;
}

DWORD WINAPI GetTickCount(void) {
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                            static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
    return static_cast<DWORD>(ms);
}

DWORD WINAPI GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}
