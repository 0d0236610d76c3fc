#include "module_settings.h"

#include "api/settings_file.h"
#include "lumivo.h"
#include "platform/win32.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

std::string ModuleSettingsPath() {
    HMODULE module = nullptr;
#ifdef _WIN32
    module = GetModuleHandleA("lumivo.dll");
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&Lumivo), &info) != 0)
        module = reinterpret_cast<HMODULE>(info.dli_fbase);
#endif
    char path[kSettingsPathBytes];
    BuildSettingsPathOf(module, path);
    return path;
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
