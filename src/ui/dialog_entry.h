// What the entry point needs of the dialog: its window classes and procedure.
#pragma once

#include "platform/win32.h"

// 1 when both private window classes are available, 0 when a registration failed.
int RegisterWindowClasses();

extern "C" INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
