// Hover tracking: the capture that follows the pointer over a control and
// the help line text that goes with it.
#include "ui/hover_help.h"

#include <cstring>

#include "api/entry_points.h"
#include "api/dialog_link.h"
#include "ui/dialog_hand_over.h"

void LoadHelpText(UINT id, char* text) {
    text[0] = '\0';
    LoadStringA(hModuleInstance, id, text, kHelpTextBytes);
}

void ShowHelpText(const char* text) {
    char current[kHelpTextBytes] = {0};
    GetWindowTextA(hStatusWnd, current, sizeof current);
    if (std::strcmp(current, text) != 0)
        ShowOnHelpLine(text);
}

namespace {

// Asks for WM_MOUSELEAVE once the pointer leaves the window (at once, if it
// has left already: a move the window system delivers late). A move that
// another thread sent is no move of the pointer; it asks only while the
// pointer does lie over the window.
void WatchPointerLeave(HWND window) {
    if (InSendMessage()) {
        POINT pointer;
        RECT client;
        if (!GetCursorPos(&pointer) || !ScreenToClient(window, &pointer) ||
            !GetClientRect(window, &client) || !PtInRect(&client, pointer))
            return;
    }
    TRACKMOUSEEVENT leave = {sizeof leave, TME_LEAVE, window, 0};
    TrackMouseEvent(&leave);
}

} // namespace

void TrackHover(HWND window, LPARAM lParam, const HoverKind& kind, bool releaseAllowed) {
    // While OK runs the help line names the running operation.
    if (Dialog.bRunning)
        return;
    BOOL& captured = *kind.captureFlag;
    if (!captured) {
        SetCapture(window);
        captured = TRUE;
    }
    if (kind.recapture && captured && GetCapture() != window) {
        SetCapture(window);
        captured = TRUE;
    }

    // Both coordinates unsigned: a position left of or above the window is a
    // large number and so lies outside.
    POINT position;
    position.x = static_cast<LONG>(LOWORD(lParam));
    position.y = static_cast<LONG>(HIWORD(lParam));
    RECT client;
    GetClientRect(window, &client);
    bool inside = PtInRect(&client, position) != FALSE;

    char text[kHelpTextBytes] = {0};
    if (inside)
        kind.helpText(window, position, text);
    ShowHelpText(text);
    if (inside) {
        Dialog.hHoverWindow = window;
        WatchPointerLeave(window);
    } else if (Dialog.hHoverWindow == window) {
        Dialog.hHoverWindow = nullptr;
    }

    if (!inside && releaseAllowed) {
        ReleaseCapture();
        captured = FALSE;
    }
}

void EndHover(HWND window, const HoverKind& kind, bool releaseAllowed) {
    if (Dialog.bRunning)
        return;
    // Another window may have put its text there since.
    if (Dialog.hHoverWindow == window) {
        Dialog.hHoverWindow = nullptr;
        ShowHelpText("");
    }
    if (!releaseAllowed)
        return;
    // As a move outside would: the capture given up, or a flag that no
    // capture stands behind any more cleared. A flag that another window of
    // the kind holds the capture for stays.
    HWND holder = GetCapture();
    if (holder == window)
        ReleaseCapture();
    if (holder == window || holder == nullptr)
        *kind.captureFlag = FALSE;
}
