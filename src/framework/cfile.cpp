// CFile over the platform's file handles (Win32 handles on Windows, POSIX
// descriptors elsewhere): open, read, write, seek, set the length, close and
// remove, each failure raised as a CFileException with its cause.
#include "framework/cfile.h"

#include "framework/file_faults.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef LUMIVO_TEST_SEAMS
// Raises at once when a test injected a fault for this kind of call.
void RaiseInjectedFault(int FileFaults::*kind, int cause) {
    if (TakeFileFault(InjectedFileFaults().*kind))
        throw CFileException(cause);
}

// True, with the cause in error, when a test injected a failure of this open.
bool InjectedOpenFault(const char* name, UINT flags, CFileException* error) {
    FileFaults& faults = InjectedFileFaults();
    if (TakeFileFault(faults.failOpen)) {
        if (error != nullptr)
            error->m_cause = CFileException::accessDenied;
        return true;
    }
    if ((flags & CFile::modeCreate) && (flags & CFile::modeCreateNew) &&
        faults.beforeCreateNew != nullptr)
        faults.beforeCreateNew(name);
    return false;
}

// True when a test asks that the first system call of this transfer move half
// the bytes (a transfer of one byte cannot be cut).
bool TakeShortTransfer(int FileFaults::*kind, UINT count) {
    return count > 1 && TakeFileFault(InjectedFileFaults().*kind);
}
#else
// The shipped library has no injected faults.
void RaiseInjectedFault(int FileFaults::*, int) {}
bool InjectedOpenFault(const char*, UINT, CFileException*) {
    return false;
}
bool TakeShortTransfer(int FileFaults::*, UINT) {
    return false;
}
#endif

// The bytes the first system call of a transfer of count bytes asks for.
UINT FirstTransfer(int FileFaults::*kind, UINT count) {
    return TakeShortTransfer(kind, count) ? count / 2 : count;
}

void SetCause(CFileException* error, int cause) {
    if (error != nullptr)
        error->m_cause = cause;
}

} // namespace

CFile::~CFile() {
    if (IsOpen()) {
        try {
            Close();
        } catch (const CFileException&) {
        }
    }
}

#ifdef _WIN32

namespace {

int CauseOfError(DWORD code) {
    switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return CFileException::fileExists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return CFileException::fileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return CFileException::accessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return CFileException::diskFull;
    default:
        return CFileException::generic;
    }
}

} // namespace

bool CFile::Open(const char* name, UINT flags, CFileException* error) {
    if (InjectedOpenFault(name, flags, error))
        return false;
    DWORD access = GENERIC_READ;
    if (flags & (modeWrite | modeReadWrite))
        access |= GENERIC_WRITE;
    DWORD share = (flags & shareDenyWrite) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if (flags & modeCreate)
        disposition = (flags & modeCreateNew) ? CREATE_NEW : CREATE_ALWAYS;
    m_handle =
        CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_position = 0;
    if (m_handle == INVALID_HANDLE_VALUE) {
        SetCause(error, CauseOfError(GetLastError()));
        return false;
    }
    return true;
}

bool CFile::IsOpen() const {
    return m_handle != INVALID_HANDLE_VALUE;
}

void CFile::SetLength(DWORD length) {
    RaiseInjectedFault(&FileFaults::failSetLength, CFileException::diskFull);
    LARGE_INTEGER at;
    at.QuadPart = length;
    if (!SetFilePointerEx(m_handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle))
        throw CFileException(CFileException::diskFull);
    ReserveUpTo(length);
    m_position = length;
}

// A file system may extend a file without taking its space (a sparse end, as
// Wine's does on Linux): what the file is given on disk is checked, and a
// short allocation is made real by writing the bytes past it, so that a full
// disk shows now and not at a later write.
void CFile::ReserveUpTo(DWORD length) {
    FILE_STANDARD_INFO info;
    if (!GetFileInformationByHandleEx(m_handle, FileStandardInfo, &info, sizeof info))
        return;
    unsigned long long from = static_cast<unsigned long long>(info.AllocationSize.QuadPart);
    if (from >= length)
        return;
    static const BYTE kZeros[64 * 1024] = {};
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(from);
    if (!SetFilePointerEx(m_handle, at, nullptr, FILE_BEGIN))
        throw CFileException(CFileException::diskFull);
    for (unsigned long long left = length - from; left > 0;) {
        DWORD n = left < sizeof kZeros ? static_cast<DWORD>(left) : DWORD{sizeof kZeros};
        DWORD put = 0;
        if (!WriteFile(m_handle, kZeros, n, &put, nullptr) || put != n)
            throw CFileException(CFileException::diskFull);
        left -= n;
    }
}

void CFile::Seek(DWORD position, SeekPosition from) {
    RaiseInjectedFault(&FileFaults::failSeek, CFileException::badSeek);
    LARGE_INTEGER at;
    at.QuadPart = position;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(m_handle, at, &now, static_cast<DWORD>(from)))
        throw CFileException(CFileException::badSeek);
    m_position = static_cast<unsigned long long>(now.QuadPart);
}

// A system read or write may move fewer bytes than asked: each is resumed
// until the count is moved, a read until the file ends.
UINT CFile::Read(void* buffer, UINT count) {
    RaiseInjectedFault(&FileFaults::failRead, CFileException::generic);
    BYTE* bytes = static_cast<BYTE*>(buffer);
    UINT done = 0;
    for (UINT ask = FirstTransfer(&FileFaults::shortRead, count); done < count;
         ask = count - done) {
        DWORD got = 0;
        if (!ReadFile(m_handle, bytes + done, ask, &got, nullptr))
            throw CFileException(CFileException::generic);
        if (got == 0)
            break;
        done += got;
        m_position += got;
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    RaiseInjectedFault(&FileFaults::failWrite, CFileException::diskFull);
    const BYTE* bytes = static_cast<const BYTE*>(buffer);
    UINT done = 0;
    for (UINT ask = FirstTransfer(&FileFaults::shortWrite, count); done < count;
         ask = count - done) {
        DWORD put = 0;
        if (!WriteFile(m_handle, bytes + done, ask, &put, nullptr) || put == 0)
            throw CFileException(CFileException::diskFull);
        done += put;
        m_position += put;
    }
}

void CFile::Close() {
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    bool closed = CloseHandle(handle) != 0;
    RaiseInjectedFault(&FileFaults::failClose, CFileException::generic);
    if (!closed)
        throw CFileException(CFileException::generic);
}

void CFile::Remove(const char* name) {
    RaiseInjectedFault(&FileFaults::failRemove, CFileException::generic);
    if (!DeleteFileA(name))
        throw CFileException(CFileException::fileNotFound);
}

#else

namespace {

int CauseOfErrno(int code) {
    switch (code) {
    case EEXIST:
    case ELOOP:
        return CFileException::fileExists;
    case ENOENT:
    case ENOTDIR:
        return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return CFileException::accessDenied;
    case ENOSPC:
    case EDQUOT:
        return CFileException::diskFull;
    default:
        return CFileException::generic;
    }
}

} // namespace

bool CFile::Open(const char* name, UINT flags, CFileException* error) {
    if (InjectedOpenFault(name, flags, error))
        return false;
    int mode = (flags & (modeWrite | modeReadWrite)) ? O_RDWR : O_RDONLY;
    if (flags & modeCreate)
        mode |= (flags & modeCreateNew) ? O_CREAT | O_EXCL | O_NOFOLLOW : O_CREAT | O_TRUNC;
    m_fd = ::open(name, mode | O_CLOEXEC, 0600);
    m_position = 0;
    if (m_fd < 0) {
        SetCause(error, CauseOfErrno(errno));
        return false;
    }
    return true;
}

bool CFile::IsOpen() const {
    return m_fd >= 0;
}

void CFile::SetLength(DWORD length) {
    RaiseInjectedFault(&FileFaults::failSetLength, CFileException::diskFull);
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        throw CFileException(CFileException::diskFull);
    ReserveUpTo(length);
}

// The file's space is taken now, so that a full disk shows here and not at a
// later write into a sparse file. A file system that cannot reserve at all
// keeps the sparse file; its writes still report a full disk.
void CFile::ReserveUpTo(DWORD length) {
    if (length == 0)
        return;
    int error;
    do
        error = ::posix_fallocate(m_fd, 0, static_cast<off_t>(length));
    while (error == EINTR);
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL && error != ENOSYS)
        throw CFileException(CauseOfErrno(error));
}

void CFile::Seek(DWORD position, SeekPosition from) {
    RaiseInjectedFault(&FileFaults::failSeek, CFileException::badSeek);
    off_t base = 0;
    if (from == current)
        base = static_cast<off_t>(m_position);
    else if (from == end) {
        struct stat info;
        if (::fstat(m_fd, &info) != 0)
            throw CFileException(CFileException::badSeek);
        base = info.st_size;
    }
    m_position = static_cast<unsigned long long>(base) + position;
}

// A system read or write may move fewer bytes than asked (a signal): each is
// resumed until the count is moved, a read until the file ends.
UINT CFile::Read(void* buffer, UINT count) {
    RaiseInjectedFault(&FileFaults::failRead, CFileException::generic);
    char* bytes = static_cast<char*>(buffer);
    UINT done = 0;
    for (UINT ask = FirstTransfer(&FileFaults::shortRead, count); done < count;) {
        ssize_t got = ::pread(m_fd, bytes + done, ask, static_cast<off_t>(m_position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CFileException(CFileException::generic);
        if (got == 0)
            break;
        done += static_cast<UINT>(got);
        m_position += static_cast<unsigned long long>(got);
        ask = count - done;
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    RaiseInjectedFault(&FileFaults::failWrite, CFileException::diskFull);
    const char* bytes = static_cast<const char*>(buffer);
    UINT done = 0;
    for (UINT ask = FirstTransfer(&FileFaults::shortWrite, count); done < count;) {
        ssize_t put = ::pwrite(m_fd, bytes + done, ask, static_cast<off_t>(m_position));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw CFileException(CFileException::diskFull);
        done += static_cast<UINT>(put);
        m_position += static_cast<unsigned long long>(put);
        ask = count - done;
    }
}

void CFile::Close() {
    int fd = m_fd;
    m_fd = -1;
    bool closed = ::close(fd) == 0;
    RaiseInjectedFault(&FileFaults::failClose, CFileException::generic);
    if (!closed)
        throw CFileException(CFileException::generic);
}

void CFile::Remove(const char* name) {
    RaiseInjectedFault(&FileFaults::failRemove, CFileException::generic);
    if (::unlink(name) != 0)
        throw CFileException(CFileException::fileNotFound);
}

#endif
