#include "page_files.h"

#include "library_failure.h"
#include "lumivo/bmp_file.h"
#include "page_dib.h"

int PageCountOfFile(const std::string& path) {
    std::string error;
    OwnedBlock page(ReadBmpFile(path, error));
    if (page.Get() == nullptr)
        throw LibraryFailure(FailureKind::Read, error);
    return 1;
}

HGLOBAL ReadPageOfFile(const std::string& path, int index) {
    if (index != 0)
        throw LibraryFailure(FailureKind::Read, path + " has no page " + std::to_string(index));
    std::string error;
    HGLOBAL page = ReadBmpFile(path, error);
    if (page == nullptr)
        throw LibraryFailure(FailureKind::Read, error);
    return page;
}

void WritePageFile(const std::string& path, HGLOBAL dib) {
    std::string error;
    if (!WriteBmpFile(path, dib, error))
        throw LibraryFailure(FailureKind::Write, error);
}
