// The dialog's layout is computed from the metrics of its font and the layout
// constants; every position and size in the template is replaced, and the
// dialog is centred on the window it is modal to. The picture:
// the two thumbnails side by side at the top left with their labels under
// them, OK, Cancel and Preview to their right, a black line across the dialog,
// then the stock list and the selected list with their labels over them and
// Add and Remove between them, and the help line along the bottom.
#include "api/entry_points.h"
#include "api/operation_table.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_state.h"
#include "ui/operation_lists.h"
#include "ui/resource.h"
#include "ui/thumbnail_slots.h"
#include "ui/window_classes.h"

namespace {

const HMENU kNoControlId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1));

struct FontMetrics {
    int charW;
    int lineH;
    int labelH;
};

FontMetrics DialogFontMetrics(HWND dialog) {
    HDC dc = GetDC(dialog);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
    FontMetrics m;
    m.charW = metrics.tmMaxCharWidth;
    m.lineH = metrics.tmHeight + metrics.tmExternalLeading;
    m.labelH = static_cast<int>(1.1 * m.lineH);
    return m;
}

HWND CreateThumbnail(HWND dialog, int x, int y, DibImage* image) {
    HWND window =
        CreateWindowExA(0, kImageWindowClass, "", WS_CHILD | WS_VISIBLE, x, y, nThumbWidth,
                        nThumbHeight, dialog, kNoControlId, hModuleInstance, nullptr);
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
    const FontMetrics m = DialogFontMetrics(dialog);
    const int charW = m.charW;
    const int lineH = m.lineH;
    const int labelH = m.labelH;
    const int buttonW = 8 * charW;
    const int buttonH = 2 * lineH;
    const int dialogW = static_cast<int>(2 * nThumbWidth + 12 * charW + 0.5 * charW);
    const int dialogH = nThumbHeight + nListHeight + 6 * lineH + 2 * labelH + 2;

    POINT place = DialogPlace(dialog, dialogW, dialogH);
    SetWindowPos(dialog, HWND_TOP, place.x, place.y, dialogW, dialogH, 0);

    Dialog.hOriginalImageWnd = CreateThumbnail(dialog, charW, lineH, before);
    hAppliedImageWnd = CreateThumbnail(dialog, nThumbWidth + 2 * charW, lineH, after);

    const int buttonX = 2 * nThumbWidth + 3 * charW;
    Dialog.hOkButton = PlaceControl(dialog, IDOK, buttonX, lineH, buttonW, buttonH);
    Dialog.hCancelButton = PlaceControl(dialog, IDCANCEL, buttonX, 4 * lineH, buttonW, buttonH);
    Dialog.hPreviewCheck = PlaceControl(dialog, IDC_PREVIEW, buttonX, 7 * lineH, buttonW, buttonH);

    const int thumbLabelY = nThumbHeight + lineH + lineH / 2;
    PlaceControl(dialog, IDC_ORIGINAL_LABEL, charW, thumbLabelY, nThumbWidth, labelH);
    PlaceControl(dialog, IDC_APPLIED_LABEL, nThumbWidth + 2 * charW, thumbLabelY, nThumbWidth,
                 labelH);

    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 0,
                    nThumbHeight + 2 * lineH + labelH, dialogW, 2, dialog, kNoControlId,
                    hModuleInstance, nullptr);

    const int listLabelY = nThumbHeight + 2 * lineH + lineH / 2 + labelH + 2;
    const int selectedX = nListWidth + 11 * charW;
    PlaceControl(dialog, IDC_STOCK_LABEL, charW, listLabelY, nListWidth, labelH);
    PlaceControl(dialog, IDC_SELECTED_LABEL, selectedX, listLabelY, nListWidth, labelH);

    const int listY = nThumbHeight + 3 * lineH + 2 * labelH + 2;
    Dialog.hStockList = PlaceControl(dialog, IDC_STOCK_LIST, charW, listY, nListWidth, nListHeight);

    const int moveX = nListWidth + 2 * charW;
    const int addY = nThumbHeight + 5 * lineH + 2 * labelH + 2;
    Dialog.hAddButton = PlaceControl(dialog, IDC_ADD, moveX, addY, buttonW, buttonH);
    Dialog.hRemoveButton =
        PlaceControl(dialog, IDC_REMOVE, moveX, addY + 3 * lineH, buttonW, buttonH);
    hSelectedList =
        PlaceControl(dialog, IDC_SELECTED_LIST, selectedX, listY, nListWidth, nListHeight);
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
