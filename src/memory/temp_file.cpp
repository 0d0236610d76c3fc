// Temporary files of swap buffers, in the current directory. A name is
// "~plb%04x.tmp" filled with the process id times 65536 plus a counter of the
// process: the id in hexadecimal, then the counter as four digits. Processes
// alive at the same time have different ids, so their names never meet, and
// each process goes round its own 65536 names, skipping any that exist (the
// file of a finished process that had the same id). A file is only ever
// created new, so that an existing file or link of the same name is never
// truncated or followed; a name that is taken between the existence test and
// the creation counts as existing.
#include <cstring>

#include "memory/buffer_registry.h"
#include "memory/storage_failure.h"

namespace {

// Every counter value: a process can hold as many files at once.
constexpr unsigned kNameTries = 0x10000;
// Where the bare names lie.
constexpr char kTempFileDirectory[] = ".";
constexpr DWORD kNoMoreBytes = 0xFFFFFFFFu;
// Created new, read and write, other openers denied write access.
constexpr UINT kTempFileFlags =
    CFile::modeCreate | CFile::modeCreateNew | CFile::modeReadWrite | CFile::shareDenyWrite;

// The counter of the next name; a name once handed out is not offered again
// until the counter has gone round.
WORD nextCounter = 0;

// The candidates of one search for a free name, with the tries that are left.
// The process id is read for each search: a forked child has its own.
struct TempNameCursor {
    unsigned process = static_cast<unsigned>(GetCurrentProcessId());
    unsigned triesLeft = kNameTries;
};

// Copies the next candidate name that does not exist to out; false when the
// tries are used up.
bool NextFreeName(TempNameCursor& cursor, char out[MAX_PATH]) {
    while (cursor.triesLeft > 0) {
        --cursor.triesLeft;
        char name[MAX_PATH];
        wsprintfA(name, "~plb%x%04x.tmp", cursor.process, static_cast<unsigned>(nextCounter));
        nextCounter = static_cast<WORD>(nextCounter + 1u);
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
