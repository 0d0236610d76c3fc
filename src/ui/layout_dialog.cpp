// The dialog's layout is computed from its font (dialog units and line
// height) and the layout constants at the screen's resolution; every position and size in the
// template is replaced, and the dialog is centred on the window it is modal to. The picture: the
// two thumbnails side by side at the top left with their labels under them, OK, Cancel and Preview
// to their right, a black line across the dialog, then the stock list and the selected list with
// their labels over them and Add and Remove between them, and the help line along the bottom.
#include <algorithm>

#include "api/entry_points.h"
#include "api/operation_table.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_state.h"
#include "ui/operation_lists.h"
#include "ui/resource.h"
#include "ui/thumbnail_slots.h"
#include "ui/window_classes.h"

DialogFont MeasureDialogFont(HWND dialog) {
    HDC dc = GetDC(dialog);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, previous);
    DialogFont measured;
    measured.lineH = metrics.tmHeight + metrics.tmExternalLeading;
    measured.dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(dialog, dc);
    return measured;
}

namespace {

const HMENU kNoControlId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1));

// The layout's units. charW and lineH come from the dialog's font: charW is
// kCharDialogUnits dialog units across (about two average characters of the
// font, whatever its widest glyph), lineH the font's line. The layout
// constants are pixels at 96 dots per inch and grow with the screen's
// resolution, as the font does.
struct LayoutUnits {
    int charW;
    int lineH;
    int labelH;
    int thumbW;
    int thumbH;
    int listW;
    int listH;
};

constexpr int kCharDialogUnits = 8;
constexpr int kLayoutDpi = 96;

LayoutUnits DialogUnits(HWND dialog) {
    DialogFont font = MeasureDialogFont(dialog);
    const int dpi = font.dpi > 0 ? font.dpi : kLayoutDpi;
    RECT unit = {0, 0, kCharDialogUnits, 0};
    MapDialogRect(dialog, &unit);
    LayoutUnits u;
    u.charW = unit.right;
    u.lineH = font.lineH;
    u.labelH = static_cast<int>(1.1 * u.lineH);
    u.thumbW = MulDiv(nThumbWidth, dpi, kLayoutDpi);
    u.thumbH = MulDiv(nThumbHeight, dpi, kLayoutDpi);
    u.listW = MulDiv(nListWidth, dpi, kLayoutDpi);
    u.listH = MulDiv(nListHeight, dpi, kLayoutDpi);
    return u;
}

HWND CreateThumbnail(HWND dialog, int x, int y, int width, int height, DibImage* image) {
    // A tab stop, after Cancel: Space or Enter there opens the detail view.
    HWND window = CreateWindowExA(0, kImageWindowClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x,
                                  y, width, height, dialog, kNoControlId, hModuleInstance, nullptr);
    SetWindowLongPtrA(window, kDisplaySlot, 0);
    HandOverThumbnail(window, image);
    return window;
}

HWND PlaceControl(HWND dialog, int id, int x, int y, int width, int height) {
    HWND control = GetDlgItem(dialog, id);
    SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER);
    return control;
}

// Where the dialog's top-left corner goes. Centred on its owner, and kept
// within the work area of the owner's monitor (its left and top edges first,
// when the dialog is larger). Without an owner that is shown, centred on the
// screen; a screen smaller than the dialog then gives a negative position,
// which is passed on as it is.
POINT DialogPlace(HWND dialog, int width, int height) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT frame;
    if (owner == nullptr || !IsWindowVisible(owner) || IsIconic(owner) ||
        !GetWindowRect(owner, &frame)) {
        POINT centre = {(GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                        (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
        return centre;
    }
    POINT place = {frame.left + (frame.right - frame.left - width) / 2,
                   frame.top + (frame.bottom - frame.top - height) / 2};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        if (place.x > work.right - width)
            place.x = work.right - width;
        if (place.y > work.bottom - height)
            place.y = work.bottom - height;
        if (place.x < work.left)
            place.x = work.left;
        if (place.y < work.top)
            place.y = work.top;
    }
    return place;
}

} // namespace

void LayoutDialog(HWND dialog, DibImage* before, DibImage* after) {
    const LayoutUnits u = DialogUnits(dialog);
    const int charW = u.charW;
    const int lineH = u.lineH;
    const int labelH = u.labelH;
    const int buttonW = 8 * charW;
    const int buttonH = 2 * lineH;
    int dialogW = static_cast<int>(2 * u.thumbW + 12 * charW + 0.5 * charW);
    int dialogH = u.thumbH + u.listH + 6 * lineH + 2 * labelH + 2;

    const int buttonX = 2 * u.thumbW + 3 * charW;
    const int thumbLabelY = u.thumbH + lineH + lineH / 2;
    const int separatorY = u.thumbH + 2 * lineH + labelH;
    const int listLabelY = u.thumbH + 2 * lineH + lineH / 2 + labelH + 2;
    const int selectedX = u.listW + 11 * charW;
    const int listY = u.thumbH + 3 * lineH + 2 * labelH + 2;
    const int moveX = u.listW + 2 * charW;
    const int addY = u.thumbH + 5 * lineH + 2 * labelH + 2;
    const int removeY = addY + 3 * lineH;

    // The frame and caption take what they need at this resolution: the
    // client area keeps room for the lists, the buttons between them and the
    // help line below.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE)));
    const int contentH = std::max(listY + u.listH, removeY + buttonH) + lineH / 2 + 2 * lineH;
    const int contentW = std::max(buttonX + buttonW, selectedX + u.listW) + charW / 2;
    dialogH = std::max(dialogH, contentH + static_cast<int>(frame.bottom - frame.top));
    dialogW = std::max(dialogW, contentW + static_cast<int>(frame.right - frame.left));

    POINT place = DialogPlace(dialog, dialogW, dialogH);
    SetWindowPos(dialog, HWND_TOP, place.x, place.y, dialogW, dialogH, 0);

    Dialog.hOriginalImageWnd = CreateThumbnail(dialog, charW, lineH, u.thumbW, u.thumbH, before);
    hAppliedImageWnd =
        CreateThumbnail(dialog, u.thumbW + 2 * charW, lineH, u.thumbW, u.thumbH, after);

    Dialog.hOkButton = PlaceControl(dialog, IDOK, buttonX, lineH, buttonW, buttonH);
    Dialog.hCancelButton = PlaceControl(dialog, IDCANCEL, buttonX, 4 * lineH, buttonW, buttonH);
    Dialog.hPreviewCheck = PlaceControl(dialog, IDC_PREVIEW, buttonX, 7 * lineH, buttonW, buttonH);

    PlaceControl(dialog, IDC_ORIGINAL_LABEL, charW, thumbLabelY, u.thumbW, labelH);
    PlaceControl(dialog, IDC_APPLIED_LABEL, u.thumbW + 2 * charW, thumbLabelY, u.thumbW, labelH);

    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 0, separatorY, dialogW,
                    2, dialog, kNoControlId, hModuleInstance, nullptr);

    PlaceControl(dialog, IDC_STOCK_LABEL, charW, listLabelY, u.listW, labelH);
    PlaceControl(dialog, IDC_SELECTED_LABEL, selectedX, listLabelY, u.listW, labelH);

    Dialog.hStockList = PlaceControl(dialog, IDC_STOCK_LIST, charW, listY, u.listW, u.listH);
    Dialog.hAddButton = PlaceControl(dialog, IDC_ADD, moveX, addY, buttonW, buttonH);
    Dialog.hRemoveButton = PlaceControl(dialog, IDC_REMOVE, moveX, removeY, buttonW, buttonH);
    hSelectedList = PlaceControl(dialog, IDC_SELECTED_LIST, selectedX, listY, u.listW, u.listH);
    FillOperationLists(Dialog.hStockList, hSelectedList);

    if (Dialog.hOkButton != nullptr)
        SetFocus(Dialog.hOkButton);

    RECT client;
    GetClientRect(dialog, &client);
    hStatusWnd = CreateWindowExA(0, kStatusWindowClass, "", WS_CHILD | WS_VISIBLE, 0,
                                 client.bottom - 2 * lineH, client.right, 2 * lineH, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_HELP_LINE)),
                                 hModuleInstance, nullptr);
}
