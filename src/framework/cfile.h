// A binary file with positioned reads and writes, as the temporary swap files
// need it. Errors raise CFileException.
#pragma once

#include <string>

#include "framework/cobject.h"
#include "platform/win32.h"

class CFileException : public CObject {
public:
    enum Cause {
        none,
        generic,
        fileNotFound,
        accessDenied,
        diskFull,
        badSeek,
        endOfFile,
        fileExists
    };
    explicit CFileException(int cause = generic) : m_cause(cause) {}
    CFileException(const CFileException& other) : CObject(), m_cause(other.m_cause) {}
    int m_cause;
};

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
        // With modeCreate: only a new file is made. An existing file or link of
        // the name is neither truncated nor followed; Open fails with fileExists.
        modeCreateNew = 0x100000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    ~CFile() override;

    // Opens the file; false (and the object closed) on failure, with the cause
    // in error when one is given. With modeCreate alone an existing file is
    // truncated.
    bool Open(const char* name, UINT flags, CFileException* error = nullptr);
    bool IsOpen() const;
    // Sets the length, with the space on disk really taken: a file system
    // that cannot give it raises diskFull here.
    void SetLength(DWORD length);
    void Seek(DWORD position, SeekPosition from);
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    void Close();
    static void Remove(const char* name);

private:
    void ReserveUpTo(DWORD length);
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
    unsigned long long m_position = 0;
};
