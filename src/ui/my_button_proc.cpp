// Hover help of OK, Cancel, Preview, Add and Remove.
#include "ui/hover_help.h"
#include "ui/resource.h"
#include "ui/window_procs.h"

namespace {

void ButtonHelpText(HWND button, POINT, char* text) {
    // Remove has no test of its own: a button matching none of the handles below gets its text.
    UINT id = IDS_HELP_REMOVE;
    if (button == Dialog.hOkButton)
        id = IDS_HELP_OK;
    else if (button == Dialog.hCancelButton)
        id = IDS_HELP_CANCEL;
    else if (button == Dialog.hPreviewCheck)
        id = SendMessageA(button, BM_GETCHECK, 0, 0) != 0 ? IDS_HELP_PREVIEW_ON
                                                          : IDS_HELP_PREVIEW_OFF;
    else if (button == Dialog.hAddButton)
        id = IDS_HELP_ADD;
    LoadHelpText(id, text);
}

const HoverKind kButtons = {&Dialog.bButtonCapture, true, ButtonHelpText};

} // namespace

// WM_MOUSELEAVE brings no key flags in wParam, so GetKeyState is asked there; a negative result
// means the left button is down.
extern "C" LRESULT CALLBACK MyButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The button's own procedure goes first. On WM_LBUTTONUP it gives up the capture with the flag
    // still set, and TrackHover, seeing another holder or none, takes it back.
    LRESULT result = CallWindowProcA(Dialog.pfnOldButtonProc, window, message, wParam, lParam);
    // A button being pressed keeps the capture it needs for its release.
    if (message >= WM_MOUSEMOVE && message <= WM_LBUTTONUP)
        TrackHover(window, lParam, kButtons, (wParam & MK_LBUTTON) == 0);
    else if (message == WM_MOUSELEAVE)
        EndHover(window, kButtons, GetKeyState(VK_LBUTTON) >= 0);
    return result;
}
