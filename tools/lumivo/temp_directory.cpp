#include "temp_directory.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::filesystem::path tempDirectory;
// The same for the signal handler: "" for the current directory, else the
// directory and a slash.
char swapPrefix[4096] = "";

void SetSwapPrefix() {
    std::string prefix = tempDirectory.empty() ? "" : tempDirectory.string() + "/";
    if (prefix.size() >= sizeof swapPrefix)
        prefix.clear();
    std::memcpy(swapPrefix, prefix.c_str(), prefix.size() + 1);
}

#ifndef _WIN32
// Appends value in lower-case hexadecimal, at least digits of them.
char* PutHex(char* out, unsigned long value, int digits) {
    char reversed[16];
    int n = 0;
    do {
        reversed[n++] = "0123456789abcdef"[value & 15u];
        value >>= 4;
    } while (value != 0 || n < digits);
    while (n > 0)
        *out++ = reversed[--n];
    return out;
}
#endif

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

} // namespace

bool ChooseTempDirectory(const std::string& path, std::string& error) {
    if (!IsDirectory(path)) {
        error = "--temp-dir: '" + path + "' is not a directory";
        return false;
    }
    std::error_code ignored;
    tempDirectory = std::filesystem::absolute(path, ignored);
    SetSwapPrefix();
    return true;
}

void ChooseTempDirectoryFromEnvironment() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::error_code ignored;
    if (tmpdir != nullptr && IsDirectory(tmpdir))
        tempDirectory = std::filesystem::absolute(tmpdir, ignored);
    SetSwapPrefix();
}

InTempDirectory::InTempDirectory() {
    if (tempDirectory.empty())
        return;
    std::error_code error;
    previous_ = std::filesystem::current_path(error).string();
    std::filesystem::current_path(tempDirectory, error);
}

InTempDirectory::~InTempDirectory() {
    std::error_code error;
    if (!previous_.empty())
        std::filesystem::current_path(previous_, error);
}

#ifndef _WIN32
void RemoveOwnSwapFiles() {
    // "~plb" and the process id in hexadecimal, then each counter's four
    // digits and ".tmp", built without anything a signal handler may not use.
    char name[sizeof swapPrefix + 48];
    char* at = name;
    for (const char* p = swapPrefix; *p != '\0'; ++p)
        *at++ = *p;
    for (const char* p = "~plb"; *p != '\0'; ++p)
        *at++ = *p;
    at = PutHex(at, static_cast<unsigned long>(getpid()), 1);
    for (unsigned long counter = 0; counter < 0x10000; ++counter) {
        char* end = PutHex(at, counter, 4);
        for (const char* p = ".tmp"; *p != '\0'; ++p)
            *end++ = *p;
        *end = '\0';
        unlink(name);
    }
}
#endif
