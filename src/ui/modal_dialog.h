// The correction dialog as a modal call (ShowCorrectionDialog,
// api/dialog_link.h).
#pragma once

#include "platform/win32.h"

// Tells the modal call which window is the open dialog (at set-up).
void NoteOpenDialog(HWND dialog);
