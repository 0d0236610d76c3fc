// The exported window procedures of the dialog's windows.
#pragma once

#include "platform/win32.h"

// The correction dialog's procedure.
extern "C" INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The thumbnail windows "Original Image" and "Applied Image".
extern "C" LRESULT CALLBACK ImageWindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
// The help line along the bottom of the dialog.
extern "C" LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
// Hover help of both operation lists, installed over their own procedure.
extern "C" LRESULT CALLBACK MyListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Hover help of OK, Cancel, Preview, Add and Remove, installed over their own
// procedure.
extern "C" LRESULT CALLBACK MyButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
