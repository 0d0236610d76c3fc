// The library's message boxes go through here, so that tests can watch them
// instead of a person, and a host that wants none (quiet) gets none. Without a
// hook the system's MessageBoxA is shown; the hook exists only in the test
// build of the library (LUMIVO_TEST_SEAMS).
#pragma once

#include "platform/win32.h"

#ifdef LUMIVO_TEST_SEAMS
typedef int (*MessageBoxHook)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Installs a hook that receives every message box in place of the system; null
// removes it. Returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
#endif

// While quiet is set, no message box is shown (nor passed to the hook): the
// box's caller goes on as if the user had pressed OK. The setting is the
// call's (framework/call_context.h): off until set, and for that call alone.
void SetQuietMessages(bool quiet);
bool QuietMessages();

// MessageBoxA, or IDOK at once while quiet.
int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// An operation never shows a box itself: it leaves the box's text and
// caption (static strings) in the call, and whoever ran the operation shows
// it once the operation has returned, as an MB_OK box over the window with
// the focus (ShowPendingMessageBox). A later box left in the same operation
// replaces an earlier one.
void LeaveMessageBox(LPCSTR text, LPCSTR caption);
// Shows the box left in the call, if any, and forgets it.
void ShowPendingMessageBox();
// Forgets the box left in the call, if any, without showing it.
void ForgetPendingMessageBox();
