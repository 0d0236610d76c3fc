// The correction dialog's shared state: one record per process, reached by the
// dialog procedure, the subclassed controls, the thumbnail windows and the help
// line. Only one dialog is open at a time. The window handles keep their last
// values after the dialog has ended; they mean something only while it exists.
// The handles the pipeline also reaches (hSelectedList, hStatusWnd,
// hAppliedImageWnd) are in ui/dialog_hand_over.h.
#pragma once

#include "image/dib_image.h"
#include "platform/win32.h"

struct RunReport;

// Layout constants, in pixels.
constexpr int nThumbWidth = 145;
constexpr int nThumbHeight = 145;
constexpr int nThumbMarginX = 45;
constexpr int nThumbMarginY = 45;
constexpr int nListWidth = 145;
constexpr int nListHeight = 160;

// Height of an item of either operation list: a 32-pixel icon with 2 pixels
// above and below, at 96 dots per inch.
constexpr int kOperationItemHeight = 36;
// Room around an item's icon, on each side.
constexpr int kIconInset = 2;
// The item height at the screen's resolution: the system's icon (32 pixels
// at 96 dots per inch) with its insets.
inline int OperationItemHeight() {
    return GetSystemMetrics(SM_CYICON) + 2 * kIconInset;
}

// Help texts are loaded into buffers of this size.
constexpr int kHelpTextBytes = 128;

struct DialogState {
    // The before and after preview images, owned by the dialog.
    DibImage* poBeforeImg;
    DibImage* poAfterImg;

    HWND hOriginalImageWnd;
    HWND hOkButton;
    HWND hCancelButton;
    HWND hPreviewCheck;
    HWND hAddButton;
    HWND hRemoveButton;
    HWND hStockList;

    // The controls' own procedures, shared by all controls of one class.
    WNDPROC pfnOldListBoxProc;
    WNDPROC pfnOldButtonProc;

    // 1 while a window of that kind holds the mouse capture for hover help.
    BOOL bListBoxCapture;
    BOOL bButtonCapture;
    BOOL bImageCapture;
    // The window whose help text stands on the help line, cleared when the
    // pointer leaves it; null while the help line holds no hover text.
    HWND hHoverWindow;

    // How the open dialog ends: set-up done, OK's run complete, and the
    // previews and procedures already given back (OK, Cancel, or the
    // dialog destroyed with its owner).
    BOOL bOpened;
    BOOL bAccepted;
    BOOL bClosed;
    // A WM_QUIT the dialog's loops took while it was open, and its exit code;
    // posted again once the dialog has ended.
    BOOL bQuitSeen;
    WPARAM nQuitCode;

    // While OK runs the operations: the run's state, whether the user asked
    // to stop it, the running operation's percentage (shown as a bar on the
    // help line) and when the dialog last answered its messages.
    BOOL bRunning;
    BOOL bStopRequested;
    LONG nRunPercent;
    DWORD nLastAnswered;

    // The whole page a preview run works on; null outside one.
    DibImage* poPreviewPage;
    // The whole page as the last preview run left it, owned by the dialog:
    // what "Applied Image" shows reduced, and OK will give. Null while
    // "Applied Image" shows the unprocessed page.
    DibImage* poAfterPage;
    // What each step of the run that left poAfterPage did to the page (its
    // cuts and turns), owned by the dialog; null with it, or when memory
    // for it could not be had.
    RunReport* poAfterSteps;
    // The detail view's popup while it is open.
    HWND hDetailWnd;

    // The help line's font and the number of help line windows using it.
    HFONT hStatusFont;
    LONG nStatusFontUsers;
};

extern DialogState Dialog;
