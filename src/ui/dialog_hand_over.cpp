// The hand-over windows, and the dialog's side of what the pipeline asks of it
// (api/dialog_link.h): the selected list, the help line and the "Applied
// Image" thumbnail.
#include "ui/dialog_hand_over.h"

#include "api/dialog_link.h"
#include "api/entry_points.h"
#include "framework/call_context.h"
#include "ui/dialog_state.h"
#include "ui/list_item_text.h"
#include "ui/preview.h"
#include "ui/thumbnail_slots.h"

HWND hSelectedList = nullptr;
HWND hStatusWnd = nullptr;
HWND hAppliedImageWnd = nullptr;

void HandOverThumbnail(HWND window, DibImage* image) {
    SetWindowLongPtrA(window, kImageSlot, reinterpret_cast<LONG_PTR>(image));
    SendMessageA(window, WM_UPDATETHUMBNAIL, 0, 0);
}

void ShowOnHelpLine(const char* text) {
    SetWindowTextA(hStatusWnd, text);
    InvalidateRect(hStatusWnd, nullptr, TRUE);
    UpdateWindow(hStatusWnd);
}

void ShowAppliedImage(DibImage* image) {
    // A preview run works on the whole page: its result, reduced, becomes
    // the after preview.
    if (Dialog.poPreviewPage != nullptr) {
        DibImage* preview = MakePreviewOf(image, CurrentCall().poWorkImg);
        if (preview == nullptr)
            return;
        delete Dialog.poAfterImg;
        Dialog.poAfterImg = preview;
        image = preview;
    }
    HandOverThumbnail(hAppliedImageWnd, image);
    InvalidateRect(hAppliedImageWnd, nullptr, TRUE);
    UpdateWindow(hAppliedImageWnd);
}

LRESULT SelectedItemCount() {
    return SendMessageA(hSelectedList, LB_GETCOUNT, 0, 0);
}

const OperationEntry* SelectedItemEntry(LRESULT index) {
    return ListItemEntry(hSelectedList, index);
}

void ReadSelectedItemName(LRESULT index, char name[kOperationNameBytes]) {
    ReadListItemText(hSelectedList, index, name);
}
