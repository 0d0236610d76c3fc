// The progress function every operation receives: it is called with the
// percentage (0 to 100) of the operation's own work.
#pragma once

#include "platform/win32.h"

typedef void (*ProgressFunction)(LONG percent);
