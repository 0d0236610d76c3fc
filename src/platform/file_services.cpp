// File existence and the free space of a file system.
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/win32.h"

HFILE WINAPI OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style) {
    // Only the existence test is served: a style without OF_EXIST fails before info is touched.
    if (name == nullptr || !(style & OF_EXIST))
        return HFILE_ERROR;
    if (info != nullptr) {
        // Clearing first also supplies the path's terminating zero, since the strncpy below copies
        // at most OFS_MAXPATHNAME - 1 characters and adds none to a longer name.
        std::memset(info, 0, sizeof *info);
        info->cBytes = sizeof *info;
    }
    // A link counts as an existing file even when it points nowhere.
    struct stat st;
    if (lstat(name, &st) != 0) {
        if (info != nullptr)
            info->nErrCode = 2;
        return HFILE_ERROR;
    }
    if (info != nullptr) {
        std::strncpy(info->szPathName, name, OFS_MAXPATHNAME - 1);
    }
    // Nothing is opened, so this is a mere success mark and not a descriptor to read or close.
    return 1;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER availableToCaller,
                                PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes) {
    struct statvfs fs;
    if (statvfs(directory != nullptr ? directory : ".", &fs) != 0)
        return FALSE;
    // The block counts are in units of f_frsize; f_bsize steps in where that is zero. With 1000
    // blocks of 4096 the result is 4096000 bytes.
    unsigned long long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    if (availableToCaller != nullptr)
        availableToCaller->QuadPart = static_cast<unsigned long long>(fs.f_bavail) * unit;
    if (totalBytes != nullptr)
        totalBytes->QuadPart = static_cast<unsigned long long>(fs.f_blocks) * unit;
    if (totalFreeBytes != nullptr)
        totalFreeBytes->QuadPart = static_cast<unsigned long long>(fs.f_bfree) * unit;
    return TRUE;
}
