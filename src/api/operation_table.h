// The four stock operations of the dialog, and the module-level state through
// which the pipeline and the dialog meet.
#pragma once

#include "platform/win32.h"

struct OperationEntry {
    int iconId;
    int operationId;
};

constexpr int kStockOperationCount = 4;
extern const OperationEntry OperationTable[kStockOperationCount];

// Tells a thumbnail window to rebuild its display copy from its slot 0.
constexpr UINT WM_UPDATETHUMBNAIL = WM_USER + 0x1234;

extern HWND hSelectedList;
extern HWND hStatusWnd;
extern HWND hAppliedImageWnd;
