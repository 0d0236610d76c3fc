// How a page file that cannot be written is worded, on both builds: a full
// disk (or quota) says so, any other failure of writing its contents, of
// putting it in place or of a disk that refuses files says that the file
// could not be written.
#pragma once

#include <cerrno>
#include <string>

inline bool IsNoSpace(int error) {
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

inline std::string OutputFailure(const std::string& path, int error) {
    return IsNoSpace(error) ? "no space left for " + path : path + " could not be written";
}
