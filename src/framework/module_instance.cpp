// The instance handle of the module that holds the library: recorded by the
// DLL's start-up on Windows, found from one of its own addresses elsewhere.
#include "framework/module_instance.h"

#ifdef _WIN32

namespace {
HINSTANCE recordedInstance = nullptr;
}

// The DLL's start-up records its instance; code linked into a program finds
// the module that holds it by one of its own addresses.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        recordedInstance = instance;
    return TRUE;
}

HINSTANCE ModuleInstanceHandle() {
    if (recordedInstance == nullptr) {
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&ModuleInstanceHandle), &module);
        recordedInstance = module;
    }
    return recordedInstance;
}

#else

namespace {
// Any address inside the module stands for it: GetModuleFileNameA resolves the
// file that holds the address.
const char moduleAnchor = 0;
} // namespace

HINSTANCE ModuleInstanceHandle() {
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleAnchor));
}

#endif
