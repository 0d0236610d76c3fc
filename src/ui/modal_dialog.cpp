// The correction dialog as a modal call: the dialog manager's own loop runs
// it, and what that loop does not tell apart is told here. Only OK's
// completed run counts as OK: an owner destroyed under the dialog, or a
// WM_QUIT that ends the loop, ends it as Cancel does. A quit taken from the
// thread's queue while the dialog was open is posted again for the host.
#include "api/dialog_link.h"
#include "api/entry_points.h"
#include "ui/dialog_state.h"
#include "ui/modal_dialog.h"
#include "ui/window_procs.h"

namespace {

HWND hOpenDialog = nullptr;

// Sees every message a loop of the thread takes, the dialog manager's and
// the dialog's own while operations run.
LRESULT CALLBACK WatchForQuit(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_QUIT) {
        Dialog.bQuitSeen = TRUE;
        Dialog.nQuitCode = message->wParam;
        // Ended as Cancel ends it, should the loop go on.
        if (hOpenDialog != nullptr && IsWindow(hOpenDialog))
            PostMessageA(hOpenDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void NoteOpenDialog(HWND dialog) {
    hOpenDialog = dialog;
}

INT_PTR ShowCorrectionDialog(HWND owner) {
    Dialog.bOpened = FALSE;
    Dialog.bAccepted = FALSE;
    Dialog.bClosed = FALSE;
    Dialog.bQuitSeen = FALSE;
    Dialog.nQuitCode = 0;
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, WatchForQuit, nullptr, GetCurrentThreadId());
    INT_PTR ended = DialogBoxParamA(hModuleInstance, "ZephineDialog", owner, MainDialogProc, 0);
    if (hook != nullptr)
        UnhookWindowsHookEx(hook);
    hOpenDialog = nullptr;

    MSG pending;
    if (Dialog.bQuitSeen && !PeekMessageA(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
        PostQuitMessage(static_cast<int>(Dialog.nQuitCode));
    if (!Dialog.bOpened)
        return ended;
    return Dialog.bAccepted ? IDOK : IDCANCEL;
}
