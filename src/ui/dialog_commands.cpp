// The user composes the list of operations by moving items between the stock
// list and the selected list; an item keeps its item data, the address of its
// OperationEntry, wherever it goes. With Preview ticked every change remakes
// both previews and runs the whole selected list again from the start.
#include "ui/dialog_commands.h"

#include "api/entry_points.h"
#include "api/report_progress.h"
#include "api/run_operations.h"
#include "api/settings_file.h"
#include "framework/call_context.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_run.h"
#include "ui/dialog_state.h"
#include "ui/list_item_text.h"
#include "ui/preview.h"

namespace {

// Items of a list; a list error counts as none.
LRESULT ItemCount(HWND list) {
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : count;
}

bool PreviewTicked() {
    return SendMessageA(Dialog.hPreviewCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Repaint(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

// Moves the source list's selected item to the end of the target list and
// selects the source's first item (and the target's, if it had none). False
// when nothing was selected.
bool MoveSelectedItem(HWND source, HWND target) {
    LRESULT index = SendMessageA(source, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR)
        return false;
    char name[kOperationNameBytes];
    ReadListItemText(source, index, name);
    LRESULT data = SendMessageA(source, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    SendMessageA(source, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageA(source, LB_SETCURSEL, 0, 0);
    LRESULT added = SendMessageA(target, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(target, LB_SETITEMDATA, static_cast<WPARAM>(added), data);
    // A list that had nothing selected selects its first item, so that the
    // keyboard can move an item back at once.
    if (SendMessageA(target, LB_GETCURSEL, 0, 0) == LB_ERR)
        SendMessageA(target, LB_SETCURSEL, 0, 0);
    Repaint(hSelectedList);
    Repaint(Dialog.hStockList);
    return true;
}

// The selection as the settings file keeps it.
void SaveSelection() {
    LRESULT count = ItemCount(hSelectedList);
    if (count > kMaxSavedOperations)
        count = kMaxSavedOperations;
    int ids[kMaxSavedOperations] = {0};
    for (LRESULT i = 0; i < count; ++i) {
        const OperationEntry* entry = ListItemEntry(hSelectedList, i);
        if (entry != nullptr)
            ids[i] = entry->operationId;
    }
    std::string path = SettingsPath();
    if (!path.empty())
        WriteSelection(path.c_str(), ids, static_cast<int>(count));
}

} // namespace

void ReleaseDialog() {
    Dialog.bClosed = TRUE;
    ReleaseAfterPage();
    delete Dialog.poBeforeImg;
    Dialog.poBeforeImg = nullptr;
    delete Dialog.poAfterImg;
    Dialog.poAfterImg = nullptr;
    LONG_PTR listProc = reinterpret_cast<LONG_PTR>(Dialog.pfnOldListBoxProc);
    LONG_PTR buttonProc = reinterpret_cast<LONG_PTR>(Dialog.pfnOldButtonProc);
    SetWindowLongPtrA(Dialog.hStockList, GWLP_WNDPROC, listProc);
    SetWindowLongPtrA(hSelectedList, GWLP_WNDPROC, listProc);
    for (HWND button : {Dialog.hOkButton, Dialog.hCancelButton, Dialog.hPreviewCheck,
                        Dialog.hAddButton, Dialog.hRemoveButton})
        SetWindowLongPtrA(button, GWLP_WNDPROC, buttonProc);
}

namespace {

// Destroys the previews, gives the controls their own procedures back and
// ends the dialog.
void CloseDialog(HWND dialog, INT_PTR code) {
    ReleaseDialog();
    EndDialog(dialog, code);
}

} // namespace

void CommandOk(HWND dialog) {
    // The preview's whole page is not needed any more: OK's run has its memory.
    ReleaseAfterPage();
    if (CurrentCall().pfnHostProgress != nullptr)
        ShowWindow(dialog, SW_HIDE);
    // A run the user stopped ends the dialog as Cancel does: nothing saved.
    if (!RunFromDialog(dialog, &CurrentCall().poWorkImg, false)) {
        CloseDialog(dialog, IDCANCEL);
        return;
    }
    // Saved whether or not the operations succeeded.
    SaveSelection();
    Dialog.bAccepted = TRUE;
    CloseDialog(dialog, IDOK);
}

void CommandCancel(HWND dialog) {
    // While OK runs, Cancel stops the run; OK then ends the dialog.
    if (StopDialogRun())
        return;
    CloseDialog(dialog, IDCANCEL);
}

void CommandPreview(WORD notification) {
    if (notification != BN_CLICKED)
        return;
    // The check box does not tick itself.
    if (PreviewTicked()) {
        SendMessageA(Dialog.hPreviewCheck, BM_SETCHECK, BST_UNCHECKED, 0);
        ResetPreview();
        return;
    }
    SendMessageA(Dialog.hPreviewCheck, BM_SETCHECK, BST_CHECKED, 0);
    if (ItemCount(hSelectedList) != 0)
        RunPreview();
    else
        ResetPreview();
}

void CommandAdd() {
    if (!MoveSelectedItem(Dialog.hStockList, hSelectedList))
        return;
    if (PreviewTicked())
        RunPreview();
}

void CommandRemove() {
    if (!MoveSelectedItem(hSelectedList, Dialog.hStockList))
        return;
    if (!PreviewTicked())
        return;
    if (ItemCount(hSelectedList) == 0)
        ResetPreview();
    else
        RunPreview();
}

void CommandOpeningPreview() {
    if (PreviewTicked() && ItemCount(hSelectedList) != 0)
        RunPreview();
}
