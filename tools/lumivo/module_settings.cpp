#include "module_settings.h"

#include "api/settings_file.h"
#include "framework/path_separator.h"
#include "lumivo.h"
#include "platform/win32.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

std::string ModuleSettingsPath() {
    char module[MAX_PATH] = {0};
#ifdef _WIN32
    GetModuleFileNameA(GetModuleHandleA("lumivo.dll"), module, sizeof module);
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&Lumivo), &info) != 0 && info.dli_fname != nullptr)
        GetModuleFileNameA(reinterpret_cast<HMODULE>(info.dli_fbase), module, sizeof module);
#endif
    std::string path = module;
    size_t cut = path.rfind(kPathSeparator);
    if (cut != std::string::npos)
        path.resize(cut);
    return path + kPathSeparator + "Lumivo.ini";
}

std::vector<int> ReadSavedSelection(const std::string& path) {
    std::vector<int> ids;
    int count = static_cast<int>(
        GetPrivateProfileIntA(kSettingsSection, kTotalOperationsKey, 0, path.c_str()));
    // A damaged file may claim any count; no run holds more than a few operations.
    if (count > 1024)
        count = 1024;
    for (int i = 0; i < count; ++i) {
        char key[32];
        wsprintfA(key, "Operation%d", i);
        ids.push_back(
            static_cast<int>(GetPrivateProfileIntA(kSettingsSection, key, 0, path.c_str())));
    }
    return ids;
}
