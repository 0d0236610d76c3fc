// One item of either operation list: the operation's icon and name on white,
// or in white on blue when selected. Every draw request redraws the whole
// item, whatever changed.
#include "api/entry_points.h"
#include "api/operation_table.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_state.h"
#include "ui/list_item_text.h"

void DrawOperationItem(HWND, UINT, const DRAWITEMSTRUCT* item) {
    RECT area;
    CopyRect(&area, &item->rcItem);
    HDC dc = item->hDC;
    int saved = SaveDC(dc);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(item->hwndItem, WM_GETFONT, 0, 0));
    const OperationEntry* entry = reinterpret_cast<const OperationEntry*>(item->itemData);
    if (entry == nullptr) {
        RestoreDC(dc, saved);
        return;
    }

    HICON icon = LoadIconA(hModuleInstance, MAKEINTRESOURCEA(entry->iconId));
    char name[kOperationNameBytes];
    ReadListItemText(item->hwndItem, static_cast<LRESULT>(item->itemID), name);
    HGDIOBJ previousFont = font != nullptr ? SelectObject(dc, font) : nullptr;

    bool focused = (item->itemState & ODS_FOCUS) != 0;
    bool selected = (item->itemState & ODS_SELECTED) != 0;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (focused)
        DrawFocusRect(dc, &area);
    else
        FillRect(dc, &area, white);
    if (selected) {
        // Inside the focus rectangle, so that it stays visible around the blue.
        RECT fill = area;
        if (focused)
            InflateRect(&fill, -1, -1);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &fill, blue);
        DeleteObject(blue);
    } else {
        FillRect(dc, &area, white);
    }

    CopyRect(&area, &item->rcItem);
    SetBkMode(dc, TRANSPARENT);
    // The system's icon size, as the item height allows for; the name starts
    // past the icon and its insets.
    const int iconSize = GetSystemMetrics(SM_CXICON);
    DrawIconEx(dc, area.left + kIconInset, area.top + kIconInset, icon, iconSize, iconSize, 0,
               nullptr, DI_NORMAL);
    area.left += iconSize + 2 * kIconInset;
    area.top += kIconInset;
    if (selected)
        SetTextColor(dc, RGB(255, 255, 255));
    DrawTextA(dc, name, -1, &area, DT_SINGLELINE | DT_VCENTER);

    if (font != nullptr)
        SelectObject(dc, previousFont);
    RestoreDC(dc, saved);
}
