// The separator between a directory and a file name in module paths.
#pragma once

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#define LUMIVO_PATH_FORMAT "%s\\%s"
#else
constexpr char kPathSeparator = '/';
#define LUMIVO_PATH_FORMAT "%s/%s"
#endif
