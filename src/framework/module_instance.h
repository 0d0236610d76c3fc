// The module start-up of the library: the instance handle of the module that
// holds this code (the DLL, or the program it is linked into).
#pragma once

#include "platform/win32.h"

HINSTANCE ModuleInstanceHandle();
