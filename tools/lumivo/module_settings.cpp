// The settings path of the library module that the CLI has loaded.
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
    return SettingsPathOf(module);
}
