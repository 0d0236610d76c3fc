// The settings file: its path beside the module, and the one reader and the
// one writer of the saved selection.
#include "api/settings_file.h"

#include <algorithm>
#include <new>

#include "api/entry_points.h"
#include "framework/path_separator.h"
#include "framework/settings_folder.h"

const char kSettingsSection[] = "Selected Functions";
const char kTotalOperationsKey[] = "TotalOperations";

const char kOptionsSection[] = "Options";
const char kQuietKey[] = "Quiet";
const char kThreadsKey[] = "Threads";

namespace {

// The module's file name is first read into this many bytes, and the buffer
// doubled while the name fills it, up to the longest path the system has.
constexpr DWORD kModuleNameStartBytes = MAX_PATH;
constexpr DWORD kModuleNameMaxBytes = 65536;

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

#ifdef _WIN32
namespace {

// The system's profile functions reach no file whose path is MAX_PATH or
// longer. Such a folder still has a short (8.3) name, which the wide-character
// functions give for a long path: the settings file is reached by it. Empty
// when there is none that fits either.
std::string ShortSettingsPathOf(HMODULE moduleHandle, const char* fileName) {
    std::wstring module(kModuleNameMaxBytes, L'\0');
    DWORD length = GetModuleFileNameW(moduleHandle, &module[0], kModuleNameMaxBytes);
    if (length == 0 || length >= kModuleNameMaxBytes)
        return std::string();
    module.resize(length);
    std::wstring::size_type cut = module.rfind(L'\\');
    if (cut == std::wstring::npos)
        return std::string();
    module.resize(cut);
    std::wstring longForm = module.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC\\" + module.substr(2)
                                                               : L"\\\\?\\" + module;
    std::wstring shortForm(kModuleNameMaxBytes, L'\0');
    length = GetShortPathNameW(longForm.c_str(), &shortForm[0], kModuleNameMaxBytes);
    if (length == 0 || length >= kModuleNameMaxBytes)
        return std::string();
    shortForm.resize(length);
    if (shortForm.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        shortForm = L"\\\\" + shortForm.substr(8);
    else if (shortForm.compare(0, 4, L"\\\\?\\") == 0)
        shortForm = shortForm.substr(4);
    int bytes = WideCharToMultiByte(CP_ACP, 0, shortForm.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string folder(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, shortForm.c_str(), -1, &folder[0], bytes, nullptr, nullptr);
    folder.resize(static_cast<size_t>(bytes) - 1);
    std::string path = folder + kPathSeparator + fileName;
    return path.size() < MAX_PATH ? path : std::string();
}

} // namespace
#endif

std::string SettingsPath() {
    return SettingsPathOf(hModuleInstance);
}

std::string SettingsPathOf(HMODULE moduleHandle) {
    static const char kFileName[] = "Lumivo.ini";
    try {
        // The module's file name in a buffer that grows until the name fits:
        // a name that fills the buffer may have been cut.
        std::string module(kModuleNameStartBytes, '\0');
        for (;;) {
            DWORD size = static_cast<DWORD>(module.size());
            DWORD length = GetModuleFileNameA(moduleHandle, &module[0], size);
            if (length == 0)
                return std::string();
            if (length + 1 < size) {
                module.resize(length);
                break;
            }
            if (size >= kModuleNameMaxBytes)
                return std::string();
            module.assign(2u * size, '\0');
        }
        std::string::size_type cut = module.rfind(kPathSeparator);
        if (cut != std::string::npos)
            module.resize(cut);
        std::string path = SettingsFolderOf(module) + kPathSeparator + kFileName;
#ifdef _WIN32
        if (path.size() >= MAX_PATH)
            return ShortSettingsPathOf(moduleHandle, kFileName);
#endif
        return path;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

bool ReadQuiet(const char* path) {
    return GetPrivateProfileIntA(kOptionsSection, kQuietKey, 0, path) != 0;
}

int ReadThreads(const char* path) {
    return std::max(0,
                    static_cast<int>(GetPrivateProfileIntA(kOptionsSection, kThreadsKey, 0, path)));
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
