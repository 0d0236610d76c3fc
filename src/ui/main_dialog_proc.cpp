// The correction dialog's procedure: set-up, owner-drawn list items, the
// commands, and the light grey behind labels and the Preview check box (the
// background of the thumbnail and help line windows too).
#include "api/entry_points.h"
#include "api/dialog_link.h"
#include "ui/dialog_commands.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_state.h"
#include "ui/preview.h"
#include "ui/resource.h"
#include "ui/window_procs.h"

namespace {

// Installs procedure in window and returns the one it had.
WNDPROC Subclass(HWND window, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

void InitDialog(HWND dialog) {
    MakeThumbnails(poWorkImg, &Dialog.poBeforeImg, &Dialog.poAfterImg);
    LayoutDialog(dialog, Dialog.poBeforeImg, Dialog.poAfterImg);
    // Preview is on when the dialog opens; nothing runs yet.
    SendMessageA(Dialog.hPreviewCheck, BM_SETCHECK, BST_CHECKED, 0);

    // The controls of one class share one previous procedure.
    Dialog.pfnOldListBoxProc = Subclass(Dialog.hStockList, MyListBoxProc);
    Subclass(hSelectedList, MyListBoxProc);
    Dialog.pfnOldButtonProc = Subclass(Dialog.hOkButton, MyButtonProc);
    Subclass(Dialog.hCancelButton, MyButtonProc);
    Subclass(Dialog.hPreviewCheck, MyButtonProc);
    Subclass(Dialog.hAddButton, MyButtonProc);
    Subclass(Dialog.hRemoveButton, MyButtonProc);
}

void Command(HWND dialog, WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case IDOK:
        CommandOk(dialog);
        break;
    case IDCANCEL:
        CommandCancel(dialog);
        break;
    case IDC_PREVIEW:
        CommandPreview(HIWORD(wParam));
        break;
    case IDC_ADD:
        CommandAdd();
        break;
    case IDC_REMOVE:
        CommandRemove();
        break;
    default:
        // List notifications (selection changes, double clicks) move nothing.
        break;
    }
}

} // namespace

extern "C" INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    switch (message) {
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_LISTBOX)
            DrawOperationItem(dialog, static_cast<UINT>(wParam), item);
        return TRUE;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_LISTBOX)
            item->itemHeight = kOperationItemHeight;
        return TRUE;
    }
    case WM_INITDIALOG:
        InitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        Command(dialog, wParam);
        return TRUE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    default:
        return FALSE;
    }
}
