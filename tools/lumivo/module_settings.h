// The settings file beside the library module that the CLI calls.
#pragma once

#include <string>
#include <vector>

// The path of "Lumivo.ini" beside the loaded library.
std::string ModuleSettingsPath();

// The saved selection, as operation ids in order (empty: none saved).
std::vector<int> ReadSavedSelection(const std::string& path);
