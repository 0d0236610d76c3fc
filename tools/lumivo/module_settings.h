// The settings file beside the library module that the CLI calls.
#pragma once

#include <string>

// The path of "Lumivo.ini" beside the loaded library.
std::string ModuleSettingsPath();
