// What the entry point and the pipeline need of the correction dialog. The
// user interface defines these (src/ui; src/ui/no_dialog.cpp on systems
// without windows), so the library's lower half never includes it.
#pragma once

#include "api/operation_table.h"
#include "image/dib_image.h"
#include "platform/win32.h"

// 1 when both private window classes are available, 0 when a registration failed.
int RegisterWindowClasses();

extern "C" INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The items of the dialog's selected list; 0 or LB_ERR when there are none.
LRESULT SelectedItemCount();
// The row that item index of the selected list carries; null on a list error.
const OperationEntry* SelectedItemEntry(LRESULT index);
// The text of item index of the selected list; empty when it does not fit.
void ReadSelectedItemName(LRESULT index, char name[kOperationNameBytes]);

// Puts text on the help line and repaints it at once.
void ShowOnHelpLine(const char* text);
// Shows image in the "Applied Image" thumbnail and repaints it at once.
void ShowAppliedImage(DibImage* image);
