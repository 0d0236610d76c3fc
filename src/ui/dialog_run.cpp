// While OK or a preview runs the operations the dialog answers its messages from the
// progress reports of the operations (at most every kAnswerMs): a loop of its
// own takes what the queue holds, the dialog manager sees the keys, and a
// Cancel, Escape, a WM_QUIT (the modal call sees it and posts Cancel) or a
// dialog destroyed with its owner stops the run: the next progress report
// throws, and the pipeline ends the run there.
#include "ui/dialog_run.h"

#include "api/dialog_link.h"
#include "api/run_operations.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_state.h"

namespace {

constexpr DWORD kAnswerMs = 30;

HWND hRunDialog = nullptr;

// Everything but Cancel is disabled while the run goes on.
void EnableControls(bool enable) {
    for (HWND control : {Dialog.hStockList, Dialog.hAddButton, Dialog.hRemoveButton, hSelectedList,
                         Dialog.hPreviewCheck, Dialog.hOkButton})
        EnableWindow(control, enable ? TRUE : FALSE);
}

void AnswerMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Taken from the host's queue: the modal call posts it again.
            Dialog.bStopRequested = TRUE;
            break;
        }
        if (IsWindow(hRunDialog) && IsDialogMessageA(hRunDialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace

bool RunFromDialog(HWND dialog, DibImage** image, bool preview, RunReport* report) {
    hRunDialog = dialog;
    Dialog.bRunning = TRUE;
    Dialog.bStopRequested = FALSE;
    Dialog.nRunPercent = 0;
    Dialog.nLastAnswered = GetTickCount();
    // A preview leaves the controls as they are (the commands are not heard
    // while it runs); OK's run leaves Cancel alone working.
    if (!preview) {
        EnableControls(false);
        SetFocus(Dialog.hCancelButton);
    }
    RunOperations(image, preview ? TRUE : FALSE, TRUE, report);
    Dialog.bRunning = FALSE;
    Dialog.nRunPercent = 0;
    // The bar goes with the run.
    InvalidateRect(hStatusWnd, nullptr, TRUE);
    UpdateWindow(hStatusWnd);
    if (!preview && IsWindow(dialog))
        EnableControls(true);
    return !Dialog.bStopRequested && IsWindow(dialog);
}

bool StopDialogRun() {
    if (!Dialog.bRunning)
        return false;
    Dialog.bStopRequested = TRUE;
    return true;
}

void WatchDialogRun(LONG percent) {
    // A dialog hidden for the host's progress has nothing to show.
    if (!Dialog.bRunning)
        return;
    if (!IsWindow(hRunDialog))
        throw DialogRunStopped();
    if (!IsWindowVisible(hRunDialog))
        return;
    if (percent != Dialog.nRunPercent) {
        Dialog.nRunPercent = percent;
        InvalidateRect(hStatusWnd, nullptr, TRUE);
        UpdateWindow(hStatusWnd);
    }
    DWORD now = GetTickCount();
    if (now - Dialog.nLastAnswered >= kAnswerMs) {
        Dialog.nLastAnswered = now;
        AnswerMessages();
    }
    if (Dialog.bStopRequested || !IsWindow(hRunDialog))
        throw DialogRunStopped();
}
