// File existence, the temporary path and free disk space.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/win32.h"

HFILE WINAPI OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style) {
    if (name == nullptr || !(style & OF_EXIST))
        return HFILE_ERROR;
    if (info != nullptr) {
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
    return 1;
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR out) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        dir = "/tmp";
    size_t n = std::strlen(dir);
    bool slash = dir[n - 1] == '/';
    DWORD needed = static_cast<DWORD>(n + (slash ? 0 : 1));
    if (out == nullptr || size <= needed)
        return needed + 1;
    std::memcpy(out, dir, n);
    if (!slash)
        out[n++] = '/';
    out[n] = '\0';
    return needed;
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters) {
    // The temporary path stands for the drive: there are no drive letters here.
    char dir[MAX_PATH];
    if (GetTempPathA(sizeof dir, dir) >= sizeof dir)
        return FALSE;
    struct statvfs fs;
    if (statvfs(dir, &fs) != 0)
        return FALSE;
    unsigned long long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    unsigned long long freeUnits = fs.f_bavail;
    unsigned long long totalUnits = fs.f_blocks;
    // Clusters of unit bytes; counts beyond 32 bits are held at the maximum.
    if (sectorsPerCluster != nullptr)
        *sectorsPerCluster = 1;
    if (bytesPerSector != nullptr)
        *bytesPerSector = static_cast<DWORD>(unit);
    if (freeClusters != nullptr)
        *freeClusters = static_cast<DWORD>(freeUnits > 0xFFFFFFFFull ? 0xFFFFFFFFull : freeUnits);
    if (totalClusters != nullptr)
        *totalClusters =
            static_cast<DWORD>(totalUnits > 0xFFFFFFFFull ? 0xFFFFFFFFull : totalUnits);
    return TRUE;
}
