// Reading an item of either operation list: its text and the row it carries.
#pragma once

#include "api/operation_table.h"
#include "platform/win32.h"

// The text of item index into name; empty when the text would not fit (or the
// list reports an error), so that a long item never overruns the buffer.
void ReadListItemText(HWND list, LRESULT index, char name[kOperationNameBytes]);

// The operation table row that item index carries as its item data; null on a
// list error or an item without one.
const OperationEntry* ListItemEntry(HWND list, LRESULT index);
