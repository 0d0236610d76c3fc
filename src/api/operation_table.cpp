#include "api/operation_table.h"

#include "api/operation_id.h"

const OperationEntry OperationTable[kStockOperationCount] = {
    {OP_AUTO_DENSITY, OP_AUTO_DENSITY},
    {OP_CROP, OP_CROP},
    {OP_DESKEW, OP_DESKEW},
    {OP_DESCREEN, OP_DESCREEN},
};

void HandOverThumbnail(HWND window, DibImage* image) {
    SetWindowLongPtrA(window, kImageSlot, reinterpret_cast<LONG_PTR>(image));
    SendMessageA(window, WM_UPDATETHUMBNAIL, 0, 0);
}

void ShowOnHelpLine(const char* text) {
    SetWindowTextA(hStatusWnd, text);
    InvalidateRect(hStatusWnd, nullptr, TRUE);
    UpdateWindow(hStatusWnd);
}

HWND hSelectedList = nullptr;
HWND hStatusWnd = nullptr;
HWND hAppliedImageWnd = nullptr;
