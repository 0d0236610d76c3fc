#include "framework/cfile.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

CFile::~CFile() {
    if (IsOpen()) {
        try {
            Close();
        } catch (const CFileException&) {
        }
    }
}

#ifdef _WIN32

bool CFile::Open(const char* name, UINT flags) {
    DWORD access = GENERIC_READ;
    if (flags & (modeWrite | modeReadWrite))
        access |= GENERIC_WRITE;
    DWORD share = (flags & shareDenyWrite) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    DWORD disposition = (flags & modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    m_handle =
        CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_position = 0;
    return m_handle != INVALID_HANDLE_VALUE;
}

bool CFile::IsOpen() const {
    return m_handle != INVALID_HANDLE_VALUE;
}

void CFile::SetLength(DWORD length) {
    LARGE_INTEGER at;
    at.QuadPart = length;
    if (!SetFilePointerEx(m_handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle))
        throw CFileException(CFileException::diskFull);
    m_position = length;
}

void CFile::Seek(DWORD position, SeekPosition from) {
    LARGE_INTEGER at;
    at.QuadPart = position;
    LARGE_INTEGER now;
    if (!SetFilePointerEx(m_handle, at, &now, static_cast<DWORD>(from)))
        throw CFileException(CFileException::badSeek);
    m_position = static_cast<unsigned long long>(now.QuadPart);
}

UINT CFile::Read(void* buffer, UINT count) {
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, count, &got, nullptr))
        throw CFileException(CFileException::generic);
    m_position += got;
    return got;
}

void CFile::Write(const void* buffer, UINT count) {
    DWORD put = 0;
    if (!WriteFile(m_handle, buffer, count, &put, nullptr) || put != count)
        throw CFileException(CFileException::diskFull);
    m_position += put;
}

void CFile::Close() {
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle))
        throw CFileException(CFileException::generic);
}

void CFile::Remove(const char* name) {
    if (!DeleteFileA(name))
        throw CFileException(CFileException::fileNotFound);
}

#else

bool CFile::Open(const char* name, UINT flags) {
    int mode = (flags & (modeWrite | modeReadWrite)) ? O_RDWR : O_RDONLY;
    if (flags & modeCreate)
        mode |= O_CREAT | O_TRUNC;
    m_fd = ::open(name, mode | O_CLOEXEC, 0600);
    m_position = 0;
    return m_fd >= 0;
}

bool CFile::IsOpen() const {
    return m_fd >= 0;
}

void CFile::SetLength(DWORD length) {
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        throw CFileException(CFileException::diskFull);
}

void CFile::Seek(DWORD position, SeekPosition from) {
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

UINT CFile::Read(void* buffer, UINT count) {
    ssize_t got = ::pread(m_fd, buffer, count, static_cast<off_t>(m_position));
    if (got < 0)
        throw CFileException(CFileException::generic);
    m_position += static_cast<unsigned long long>(got);
    return static_cast<UINT>(got);
}

void CFile::Write(const void* buffer, UINT count) {
    const char* bytes = static_cast<const char*>(buffer);
    UINT left = count;
    while (left > 0) {
        ssize_t put = ::pwrite(m_fd, bytes, left, static_cast<off_t>(m_position));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw CFileException(CFileException::diskFull);
        bytes += put;
        left -= static_cast<UINT>(put);
        m_position += static_cast<unsigned long long>(put);
    }
}

void CFile::Close() {
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw CFileException(CFileException::generic);
}

void CFile::Remove(const char* name) {
    if (::unlink(name) != 0)
        throw CFileException(CFileException::fileNotFound);
}

#endif
