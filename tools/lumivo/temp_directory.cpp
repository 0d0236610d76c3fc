/*
 * Keeps one directory for the whole process and makes it current while an InTempDirectory object
 * lives. A later successful choice replaces an earlier one, and it must be made before the object
 * is constructed. Relative paths used meanwhile resolve in the chosen directory.
 */
#include "temp_directory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path tempDirectory;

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
    // Absolute, so that a later change of the current directory does not alter its meaning.
    tempDirectory = std::filesystem::absolute(path, ignored);
    return true;
}

void ChooseTempDirectoryFromEnvironment() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::error_code ignored;
    if (tmpdir != nullptr && IsDirectory(tmpdir))
        tempDirectory = std::filesystem::absolute(tmpdir, ignored);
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
    // Empty when no directory had been chosen, so there is nothing to restore.
    if (!previous_.empty())
        std::filesystem::current_path(previous_, error);
}
