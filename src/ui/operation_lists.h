// The dialog's two operation lists as the dialog opens: the saved selection,
// in its order, in the selected list, and every other stock operation in the
// stock list, in table order. Each item carries the address of its
// OperationEntry.
#pragma once

#include "platform/win32.h"

// Fills both lists and selects the first item of each; a null list is left
// out. With no selection saved, the stock list holds every stock operation
// and the selected list stays empty.
void FillOperationLists(HWND stock, HWND selected);
