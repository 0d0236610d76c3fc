// The folder that holds the settings file of a module in folder moduleFolder.
// On Windows, and for a module that runs from where it was built, that is the
// module's own folder. An installed Linux library (one in a lib folder:
// PREFIX/lib, lib64, lib32, or a lib/TRIPLET below one) keeps it in the
// user's configuration folder instead, $XDG_CONFIG_HOME/lumivo (by default
// ~/.config/lumivo, made when missing), never in a system folder that every
// user shares; moduleFolder itself when there is no home.
#pragma once

#include <string>

std::string SettingsFolderOf(const std::string& moduleFolder);
