// The settings file: its path beside the module, and the one reader and the
// one writer of the saved selection.
#include "api/settings_file.h"

#include <cstring>

#include "api/entry_points.h"
#include "framework/path_separator.h"

const char kSettingsSection[] = "Selected Functions";
const char kTotalOperationsKey[] = "TotalOperations";

namespace {

// Room for "Operation" and any int.
constexpr int kSlotKeyBytes = 32;

// The key of a slot of the selection.
void SlotKey(int index, char key[kSlotKeyBytes]) {
    wsprintfA(key, "Operation%d", index);
}

// A value written in decimal, as the file keeps every number.
void DecimalText(int value, char text[kSlotKeyBytes]) {
    wsprintfA(text, "%d", value);
}

} // namespace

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

int ReadSavedCount(const char* path) {
    return static_cast<int>(GetPrivateProfileIntA(kSettingsSection, kTotalOperationsKey, 0, path));
}

int ReadSavedOperation(const char* path, int index) {
    char key[kSlotKeyBytes];
    SlotKey(index, key);
    return static_cast<int>(GetPrivateProfileIntA(kSettingsSection, key, 0, path));
}

std::vector<int> ReadSavedSelection(const char* path) {
    std::vector<int> ids;
    int count = ReadSavedCount(path);
    if (count > kMaxReadOperations)
        count = kMaxReadOperations;
    for (int i = 0; i < count; ++i)
        ids.push_back(ReadSavedOperation(path, i));
    return ids;
}

void WriteSelection(const char* path, const int* ids, int count) {
    char key[kSlotKeyBytes];
    char value[kSlotKeyBytes];
    DecimalText(count, value);
    WritePrivateProfileStringA(kSettingsSection, kTotalOperationsKey, value, path);
    for (int i = 0; i < kMaxSavedOperations; ++i) {
        SlotKey(i, key);
        WritePrivateProfileStringA(kSettingsSection, key, "0", path);
    }
    for (int i = 0; i < count; ++i) {
        SlotKey(i, key);
        DecimalText(ids[i], value);
        WritePrivateProfileStringA(kSettingsSection, key, value, path);
    }
}
