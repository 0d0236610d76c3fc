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
// Slot 0 of a thumbnail window's extra bytes: the image it shows.
constexpr int kImageSlot = 0;

class DibImage;
// Hands a thumbnail window a new image to show: stores it in slot 0 and has
// the window rebuild its display copy. Repainting is left to the caller.
void HandOverThumbnail(HWND window, DibImage* image);

extern HWND hSelectedList;
extern HWND hStatusWnd;
// Puts text on the help line and repaints it at once.
void ShowOnHelpLine(const char* text);
extern HWND hAppliedImageWnd;
