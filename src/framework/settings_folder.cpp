/*
 * Chooses the folder from the path's text and, for an installed module, the environment; the disk
 * is touched only to make the per-user folder. Outside Windows, a path not recognised as
 * installed, or no usable base folder, gives the input back unchanged.
 */
#include "framework/settings_folder.h"

#ifndef _WIN32
#include <cstdlib>

#include <sys/stat.h>
#endif

namespace {

#ifndef _WIN32
std::string LastName(const std::string& folder) {
    std::string::size_type slash = folder.find_last_of('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string ParentOf(const std::string& folder) {
    std::string::size_type slash = folder.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : folder.substr(0, slash);
}

bool IsLibFolderName(const std::string& name) {
    return name == "lib" || name == "lib64" || name == "lib32";
}

// lib, lib64, lib32, or lib/x86_64-linux-gnu and its like.
bool IsInstalledFolder(const std::string& folder) {
    // For /usr/lib/x86_64-linux-gnu the last name fails, but the parent /usr/lib yields lib;
    // whatever the last name is, a folder directly under lib matches.
    return IsLibFolderName(LastName(folder)) || IsLibFolderName(LastName(ParentOf(folder)));
}

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; empty without a home.
std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::string();
    return std::string(home) + "/.config";
}
#endif

} // namespace

std::string SettingsFolderOf(const std::string& moduleFolder) {
#ifdef _WIN32
    return moduleFolder;
#else
    if (!IsInstalledFolder(moduleFolder))
        return moduleFolder;
    std::string config = UserConfigFolder();
    if (config.empty())
        return moduleFolder;
    // mkdir makes one level at a time, so the base comes first. A folder already there just makes
    // the call fail, and keeps its mode.
    mkdir(config.c_str(), 0700);
    std::string folder = config + "/lumivo";
    mkdir(folder.c_str(), 0700);
    return folder;
#endif
}
