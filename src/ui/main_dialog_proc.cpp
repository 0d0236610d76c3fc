// The correction dialog's procedure: set-up, owner-drawn list items, the
// commands, and the light grey behind labels and the Preview check box (the
// background of the thumbnail and help line windows too).
#include "api/entry_points.h"
#include "framework/call_context.h"
#include "ui/dialog_commands.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_state.h"
#include "ui/modal_dialog.h"
#include "ui/preview.h"
#include "ui/resource.h"
#include "ui/window_procs.h"

namespace {

// Posted at set-up when the saved selection fills the selected list: with
// Preview ticked, "Applied Image" then shows the selection's result once the
// dialog is on the screen.
constexpr UINT WM_OPENINGPREVIEW = WM_APP + 1;

// Installs procedure in window and returns the one it had.
WNDPROC Subclass(HWND window, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

void InitDialog(HWND dialog) {
    Dialog.bOpened = TRUE;
    NoteOpenDialog(dialog);
    MakeThumbnails(CurrentCall().poWorkImg, &Dialog.poBeforeImg, &Dialog.poAfterImg);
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

    LRESULT chosen = SendMessageA(hSelectedList, LB_GETCOUNT, 0, 0);
    if (chosen != 0 && chosen != LB_ERR)
        PostMessageA(dialog, WM_OPENINGPREVIEW, 0, 0);
}

void Command(HWND dialog, WPARAM wParam) {
    // While OK runs, only Cancel is heard.
    if (Dialog.bRunning && LOWORD(wParam) != IDCANCEL)
        return;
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
    case IDC_STOCK_LIST:
        // A double click moves the item as Add does; other notifications
        // (selection changes) move nothing.
        if (HIWORD(wParam) == LBN_DBLCLK)
            CommandAdd();
        break;
    case IDC_SELECTED_LIST:
        if (HIWORD(wParam) == LBN_DBLCLK)
            CommandRemove();
        break;
    default:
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
            item->itemHeight = static_cast<UINT>(OperationItemHeight());
        return TRUE;
    }
    case WM_INITDIALOG:
        InitDialog(dialog);
        // The set-up gave OK the focus; TRUE would move it to the first
        // control of the tab order, the stock list.
        return Dialog.hOkButton != nullptr ? FALSE : TRUE;
    case WM_COMMAND:
        Command(dialog, wParam);
        return TRUE;
    case WM_DESTROY:
        // Destroyed without OK or Cancel: with its owner.
        if (Dialog.bOpened && !Dialog.bClosed)
            ReleaseDialog();
        return FALSE;
    case WM_OPENINGPREVIEW:
        CommandOpeningPreview();
        return TRUE;
    case WM_SETCURSOR:
        // While OK runs: busy, but Cancel can be clicked.
        if (!Dialog.bRunning)
            return FALSE;
        SetCursor(LoadCursorA(nullptr, IDC_APPSTARTING));
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    default:
        return FALSE;
    }
}
