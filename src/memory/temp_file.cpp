// Temporary files of swap buffers: "~plb%04x.tmp" in the current directory, the
// counter starting from the whole seconds since system start. A file is only
// ever created new, so that an existing file or link of the same name is never
// truncated or followed; a name that another process takes between the
// existence test and the creation counts as existing.
#include <cstring>

#include "memory/buffer_registry.h"
#include "memory/storage_failure.h"

namespace {

constexpr int kNameTries = 32;
// Where the bare names lie.
constexpr char kTempFileDirectory[] = ".";
constexpr DWORD kNoMoreBytes = 0xFFFFFFFFu;
// Created new, read and write, other openers denied write access.
constexpr UINT kTempFileFlags =
    CFile::modeCreate | CFile::modeCreateNew | CFile::modeReadWrite | CFile::shareDenyWrite;

// The next candidate names in turn, with the tries that are left.
struct TempNameCursor {
    WORD counter = static_cast<WORD>(GetTickCount() / 1000u);
    int triesLeft = kNameTries;
};

// Copies the next candidate name that does not exist to out; false when the
// tries are used up.
bool NextFreeName(TempNameCursor& cursor, char out[MAX_PATH]) {
    while (cursor.triesLeft > 0) {
        --cursor.triesLeft;
        char name[MAX_PATH];
        wsprintfA(name, "~plb%04x.tmp", static_cast<unsigned>(cursor.counter));
        cursor.counter = static_cast<WORD>(cursor.counter + 1u);
        OFSTRUCT info;
        if (OpenFile(name, &info, OF_EXIST) == HFILE_ERROR) {
            std::strcpy(out, name);
            return true;
        }
    }
    return false;
}

DWORD Saturated(unsigned long long bytes) {
    return bytes > kNoMoreBytes ? kNoMoreBytes : static_cast<DWORD>(bytes);
}

} // namespace

bool MakeTempFileName(char out[MAX_PATH]) {
    TempNameCursor cursor;
    return NextFreeName(cursor, out);
}

DWORD QueryFreeSpace(WORD mode) {
    DWORD result = 0;
    if (mode & 2) {
        // The temporary files go to the current directory: its file system is
        // the one whose space counts.
        ULARGE_INTEGER available;
        if (GetDiskFreeSpaceExA(kTempFileDirectory, &available, nullptr, nullptr))
            result = Saturated(available.QuadPart);
    }
    if (mode & 1) {
        MEMORYSTATUS status;
        status.dwLength = sizeof status;
        GlobalMemoryStatus(&status);
        DWORD available = Saturated(status.dwAvailPageFile);
        if (available > result)
            result = available;
    }
    return result;
}

void DeleteTempFile(SwapBuffer* buffer) {
    // The content no longer lies in the file: an error of either step leaves
    // nothing to recover.
    try {
        buffer->file.Close();
    } catch (const CFileException&) {
    }
    try {
        CFile::Remove(buffer->fileName.c_str());
    } catch (const CFileException&) {
    }
    buffer->fileName.clear();
}

bool CreateTempFile(SwapBuffer* buffer, DWORD size, DWORD* failure) {
    DWORD ignored = ERROR_SUCCESS;
    DWORD& why = failure != nullptr ? *failure : ignored;
    if (QueryFreeSpace(2) < size) {
        why = ERROR_DISK_FULL;
        return false;
    }
    TempNameCursor cursor;
    char name[MAX_PATH];
    for (;;) {
        if (!NextFreeName(cursor, name)) {
            why = ERROR_WRITE_FAULT;
            return false;
        }
        CFileException error;
        if (buffer->file.Open(name, kTempFileFlags, &error))
            break;
        if (error.m_cause != CFileException::fileExists) {
            why = WriteFailureCode(error.m_cause);
            return false;
        }
    }
    buffer->fileName = name;
    try {
        buffer->file.SetLength(size);
    } catch (const CFileException& error) {
        DeleteTempFile(buffer);
        why = WriteFailureCode(error.m_cause);
        return false;
    }
    buffer->size = size;
    buffer->state = SwapBuffer::inFile;
    return true;
}
