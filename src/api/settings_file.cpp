#include "api/settings_file.h"

#include <cstring>

#include "api/entry_points.h"
#include "framework/path_separator.h"

const char kSettingsSection[] = "Selected Functions";
const char kTotalOperationsKey[] = "TotalOperations";

bool BuildSettingsPath(char out[kSettingsPathBytes]) {
    return BuildSettingsPathOf(hModuleInstance, out);
}

bool BuildSettingsPathOf(HMODULE moduleHandle, char out[kSettingsPathBytes]) {
    static const char kFileName[] = "Lumivo.ini";
    char module[kSettingsPathBytes] = {0};
    GetModuleFileNameA(moduleHandle, module, sizeof module);
    module[sizeof module - 1] = '\0';
    char* cut = std::strrchr(module, kPathSeparator);
    if (cut != nullptr)
        *cut = '\0';
    // A directory too long for the buffer gives no path rather than a cut one.
    out[0] = '\0';
    if (std::strlen(module) + 1 + sizeof kFileName > kSettingsPathBytes)
        return false;
    wsprintfA(out, LUMIVO_PATH_FORMAT, module, kFileName);
    return true;
}

void WriteSelection(const char* path, const int* ids, int count) {
    char key[32];
    char value[32];
    wsprintfA(value, "%d", count);
    WritePrivateProfileStringA(kSettingsSection, kTotalOperationsKey, value, path);
    for (int i = 0; i < kMaxSavedOperations; ++i) {
        wsprintfA(key, "Operation%d", i);
        WritePrivateProfileStringA(kSettingsSection, key, "0", path);
    }
    for (int i = 0; i < count; ++i) {
        wsprintfA(key, "Operation%d", i);
        wsprintfA(value, "%d", ids[i]);
        WritePrivateProfileStringA(kSettingsSection, key, value, path);
    }
}
