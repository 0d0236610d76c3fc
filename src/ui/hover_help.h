// Hover help: while the pointer rests over a control, its help text stands on
// the help line. The control holds the mouse capture while the pointer is over
// it, so that the first move outside reaches it, clears the help line and
// hands the capture back. The window also asks to be told when the pointer
// leaves it, for the moves that no window of the dialog sees.
#pragma once

#include "platform/win32.h"
#include "ui/dialog_state.h"

// Fills text (kHelpTextBytes) with the help text for a pointer at position,
// which lies inside the window's client area.
typedef void (*HelpTextSource)(HWND window, POINT position, char* text);

struct HoverKind {
    BOOL* captureFlag;
    // Take the capture back when another window has it although the flag is
    // set (a flag left over by a window that was destroyed while tracking).
    bool recapture;
    HelpTextSource helpText;
};

// One pointer message at lParam. releaseAllowed false keeps the capture even
// when the pointer is outside (a button being pressed).
void TrackHover(HWND window, LPARAM lParam, const HoverKind& kind, bool releaseAllowed);

// The pointer has left the window (WM_MOUSELEAVE), whatever became of the
// capture: a click that took it, or a move out of the dialog that no window
// of it saw. Clears the help text the window put there and, unless
// releaseAllowed is false, ends the tracking as a move outside would.
void EndHover(HWND window, const HoverKind& kind, bool releaseAllowed);

// Puts text on the help line, repainting it at once, unless it is there already.
void ShowHelpText(const char* text);

// Loads string resource id into text (kHelpTextBytes).
void LoadHelpText(UINT id, char* text);
