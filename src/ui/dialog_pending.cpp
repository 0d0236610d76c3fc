// The correction dialog until its windows are built: the classes count as
// registered and the dialog ends at once as if cancelled.
#include "ui/dialog_entry.h"

int RegisterWindowClasses() {
    return 1;
}

extern "C" INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
