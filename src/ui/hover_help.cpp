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

void TrackHover(HWND window, LPARAM lParam, const HoverKind& kind, bool releaseAllowed) {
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

    if (!inside && releaseAllowed) {
        ReleaseCapture();
        captured = FALSE;
    }
}
