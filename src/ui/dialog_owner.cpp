// The dialog's owner: the window the host's title search finds, where that
// window is this process's own; a host whose title does not hold the name
// still gets a modal dialog through the window it called from.
#include "api/dialog_link.h"
#include "api/entry_points.h"

namespace {

bool OfThisProcess(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

// The title search, over this process's windows only: another program that
// happens to hold the name in a title is left alone.
BOOL CALLBACK FindOwnHostWindow(HWND window, LPARAM result) {
    return OfThisProcess(window) ? FindHostWindow(window, result) : TRUE;
}

} // namespace

HWND FindDialogOwner() {
    HWND owner = nullptr;
    EnumWindows(FindOwnHostWindow, reinterpret_cast<LPARAM>(&owner));
    if (owner != nullptr)
        return owner;
    owner = GetActiveWindow();
    if (owner != nullptr)
        return owner;
    owner = GetForegroundWindow();
    if (owner != nullptr && OfThisProcess(owner))
        return owner;
    return GetDesktopWindow();
}
